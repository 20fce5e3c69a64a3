// IniFile: private-profile lookups, in-place writes that leave every other byte alone, and write failures.
#include "CoreTestSupport.h"
#include "FileReplacements.h"
#include "support/PermissionsEnforced.h"

#include "core/IniFile.h"

#include <QDir>
#include <QFile>

namespace varnis::test
{
namespace
{

// Comments, blank lines, an unknown key, a line without "=", LF and CR LF mixed, blanks around "=",
// 8-bit text and a last line without a line end.
const QByteArray kFixture = "; settings\r\n"
                            "[General]\r\n"
                            "DefBase = NVX_BASE\r\n"
                            "Unknown=\xE9t\xE9 stays\r\n"
                            "just text\r\n"
                            "CoolerType=1\n"
                            "\r\n"
                            "[Parameters]\r\n"
                            "Icur=40\r\n"
                            "\r\n"
                            "\r\n"
                            "[Other]\r\n"
                            "x=1";

// Each ini() call builds a new IniFile on the same path, so every read or write acts on the bytes
// currently in the file.
class IniFileTest : public TempFolderTest
{
protected:
    QString file() const { return path(QStringLiteral("test.ini")); }
    // With code page 1252, the fixture's 8-bit bytes such as \xE9 read as "é".
    IniFile ini() const { return IniFile(file(), AnsiCodePage::Windows1252); }
};

TEST_F(IniFileTest, FindsSectionsAndKeysWithoutRegardToCase)
{
    writeBytes(file(), kFixture);
    // Section and key names match whatever their case.
    EXPECT_EQ(ini().readString(QStringLiteral("GENERAL"), QStringLiteral("defbase"), QString()), "NVX_BASE");
    EXPECT_EQ(ini().readInteger(QStringLiteral("parameters"), QStringLiteral("ICUR"), 0), 40);
    EXPECT_TRUE(ini().sectionExists(QStringLiteral("other")));
    EXPECT_TRUE(ini().valueExists(QStringLiteral("General"), QStringLiteral("coolertype")));
    // A line without "=" is not a key, even when its whole text is asked for.
    EXPECT_FALSE(ini().valueExists(QStringLiteral("General"), QStringLiteral("just text")));
    EXPECT_EQ(ini().readString(QStringLiteral("General"), QStringLiteral("Unknown"), QString()),
              QString::fromUtf8("été stays"));
}

TEST_F(IniFileTest, ListsKeysInFileOrderWithoutCommentsOrLinesWithoutEquals)
{
    writeBytes(file(), kFixture);
    // Key and section names come back with their stored case, in file order. readSectionValues
    // gives whole "key=value" entries, with the blanks around "=" dropped.
    EXPECT_EQ(ini().readSection(QStringLiteral("general")),
              QStringList({"DefBase", "Unknown", "CoolerType"}));
    EXPECT_EQ(ini().readSectionValues(QStringLiteral("Parameters")), QStringList({"Icur=40"}));
    EXPECT_EQ(ini().readSections(), QStringList({"General", "Parameters", "Other"}));
    // An unknown section gives an empty list, not an error.
    EXPECT_TRUE(ini().readSection(QStringLiteral("Nowhere")).isEmpty());
}

TEST_F(IniFileTest, TrimsValuesAndDropsEnclosingQuotes)
{
    // Blanks and tabs around a value are trimmed. One matching pair of double or single quotes is
    // removed, keeping the blanks inside them, while a lone quote stays. An empty value "e=" is
    // returned as empty, but the missing key f gives the default.
    writeBytes(file(), "[S]\r\n  a  =  two words \t\r\nb=\"quoted \"\r\nc='x'\r\nd=\"half\r\ne=\r\n");
    EXPECT_EQ(ini().readString(QStringLiteral("S"), QStringLiteral("a"), QString()), "two words");
    EXPECT_EQ(ini().readString(QStringLiteral("S"), QStringLiteral("b"), QString()), "quoted ");
    EXPECT_EQ(ini().readString(QStringLiteral("S"), QStringLiteral("c"), QString()), "x");
    EXPECT_EQ(ini().readString(QStringLiteral("S"), QStringLiteral("d"), QString()), "\"half");
    EXPECT_EQ(ini().readString(QStringLiteral("S"), QStringLiteral("e"), QStringLiteral("def")), "");
    EXPECT_EQ(ini().readString(QStringLiteral("S"), QStringLiteral("f"), QStringLiteral("def")), "def");
}

TEST_F(IniFileTest, FirstSectionAndKeyOfANameWin)
{
    // The first "k" under the first [S] gives 1. The later "[s]" has the same name ignoring case
    // and is never searched, so its z is not found and the default 0 comes back.
    writeBytes(file(), "[S]\r\nk=1\r\nK=2\r\n[s]\r\nk=3\r\nz=4\r\n");
    EXPECT_EQ(ini().readInteger(QStringLiteral("S"), QStringLiteral("k"), 0), 1);
    EXPECT_EQ(ini().readInteger(QStringLiteral("S"), QStringLiteral("z"), 0), 0);
}

TEST_F(IniFileTest, ReadsIntegersDecimalOrHexAndFallsBackOnAnythingElse)
{
    // Accepted forms are an optionally signed decimal and "0x"/"0X" with up to eight hex digits,
    // taken as 32 bits so 0xffffffff is -1. Anything else gives the default: overflow, extra
    // characters, a fraction, "$" or a signed hex number.
    const struct {
        const char *stored;
        int expected;
    } cases[] = {
        {"42", 42},
        {"-7", -7},
        {"+3", 3},
        {"0x1F", 31},
        {"0X10", 16},
        {"0xffffffff", -1},
        {"0x", -99},
        {"0x1G", -99},
        {"0x123456789", -99},
        {"12abc", -99},
        {"1.5", -99},
        {"", -99},
        {"2147483648", -99},
        {"-2147483648", -2147483647 - 1},
        {"$10", -99},
        {"0x-5", -99},
    };
    for (const auto &c : cases) {
        writeBytes(file(), QByteArray("[S]\r\nk=") + c.stored + "\r\n");
        EXPECT_EQ(ini().readInteger(QStringLiteral("S"), QStringLiteral("k"), -99), c.expected) << c.stored;
    }
}

TEST_F(IniFileTest, ReadsBooleansAsIntegersAndFloatsWithEitherSeparator)
{
    // readBool is true for any non-zero integer, including 2, and false for 0 in decimal or hex.
    // "yes" is not an integer, so the default comes back either way. readFloat accepts "," or "."
    // as the decimal separator.
    writeBytes(file(), "[S]\r\nt=2\r\nf=0\r\nh=0x0\r\nw=yes\r\nr1=1,5\r\nr2=2.25\r\nr3=abc\r\n");
    EXPECT_TRUE(ini().readBool(QStringLiteral("S"), QStringLiteral("t"), false));
    EXPECT_FALSE(ini().readBool(QStringLiteral("S"), QStringLiteral("f"), true));
    EXPECT_FALSE(ini().readBool(QStringLiteral("S"), QStringLiteral("h"), true));
    EXPECT_TRUE(ini().readBool(QStringLiteral("S"), QStringLiteral("w"), true));
    EXPECT_FALSE(ini().readBool(QStringLiteral("S"), QStringLiteral("w"), false));
    EXPECT_DOUBLE_EQ(ini().readFloat(QStringLiteral("S"), QStringLiteral("r1"), 0), 1.5);
    EXPECT_DOUBLE_EQ(ini().readFloat(QStringLiteral("S"), QStringLiteral("r2"), 0), 2.25);
    EXPECT_DOUBLE_EQ(ini().readFloat(QStringLiteral("S"), QStringLiteral("r3"), 7.5), 7.5);
}

TEST_F(IniFileTest, RewritesOnlyTheLineOfAnExistingKey)
{
    writeBytes(file(), kFixture);
    IniFile f = ini();
    f.writeString(QStringLiteral("general"), QStringLiteral("DEFBASE"), QStringLiteral("OTHER"));
    f.writeInteger(QStringLiteral("Parameters"), QStringLiteral("icur"), 25);
    f.writeInteger(QStringLiteral("General"), QStringLiteral("CoolerType"), 2);
    QByteArray expected = kFixture;
    // Only the value bytes change: the blanks around "=", the key's own case and the LF-only
    // ending of the CoolerType line stay.
    expected.replace("DefBase = NVX_BASE", "DefBase = OTHER");
    expected.replace("Icur=40", "Icur=25");
    expected.replace("CoolerType=1\n", "CoolerType=2\n");
    EXPECT_EQ(readBytes(file()), expected);
}

TEST_F(IniFileTest, AppendsANewKeyAfterTheLastEntryOfItsSection)
{
    writeBytes(file(), kFixture);
    // A new key goes after the last entry of its section, ahead of any blank lines that follow it.
    ini().writeBool(QStringLiteral("Parameters"), QStringLiteral("ShowR"), true);
    ini().writeString(QStringLiteral("General"), QStringLiteral("Mode"), QStringLiteral("0"));
    QByteArray expected = kFixture;
    expected.replace("Icur=40\r\n", "Icur=40\r\nShowR=1\r\n");
    // The new line ends in CR LF even though the line before it ends in LF alone.
    expected.replace("CoolerType=1\n", "CoolerType=1\nMode=0\r\n");
    EXPECT_EQ(readBytes(file()), expected);
}

TEST_F(IniFileTest, AppendsANewSectionAtTheEndOfTheFile)
{
    writeBytes(file(), kFixture);
    ini().writeString(QStringLiteral("Other"), QStringLiteral("y"), QStringLiteral("2"));
    ini().writeString(QStringLiteral("New"), QStringLiteral("k"), QStringLiteral("v"));
    // The last line "x=1" had no line end, so one is added before "y=2". The new section goes at
    // the very end of the file.
    EXPECT_EQ(readBytes(file()), kFixture + "\r\ny=2\r\n[New]\r\nk=v\r\n");
}

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndIsCreatedByTheFirstWrite)
{
    EXPECT_EQ(ini().readString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("d")), "d");
    EXPECT_EQ(ini().readInteger(QStringLiteral("S"), QStringLiteral("k"), 5), 5);
    EXPECT_FALSE(ini().sectionExists(QStringLiteral("S")));
    IniFile f = ini();
    // Removing a key or section from a missing file does nothing and creates no file.
    f.deleteKey(QStringLiteral("S"), QStringLiteral("k"));
    f.eraseSection(QStringLiteral("S"));
    EXPECT_FALSE(QFile::exists(file())) << "removing nothing must not create the file";
    f.writeInteger(QStringLiteral("S"), QStringLiteral("k"), 1);
    f.writeInteger(QStringLiteral("S"), QStringLiteral("m"), 2);
    // The first write creates the file, using CR LF line ends.
    EXPECT_EQ(readBytes(file()), "[S]\r\nk=1\r\nm=2\r\n");
}

TEST_F(IniFileTest, KeepsTheLineEndOfTheFileForNewLines)
{
    // In a file whose lines all end in LF, new keys and sections are written with LF too.
    writeBytes(file(), "[S]\na=1\n");
    ini().writeInteger(QStringLiteral("S"), QStringLiteral("b"), 2);
    ini().writeInteger(QStringLiteral("T"), QStringLiteral("c"), 3);
    EXPECT_EQ(readBytes(file()), "[S]\na=1\nb=2\n[T]\nc=3\n");
}

TEST_F(IniFileTest, DeletesAKeyAndErasesASectionLeavingTheRestAsItWas)
{
    writeBytes(file(), kFixture);
    ini().deleteKey(QStringLiteral("GENERAL"), QStringLiteral("unknown"));
    // Erasing a section removes its header, its entries and the blank lines up to the next section
    // header.
    ini().eraseSection(QStringLiteral("parameters"));
    QByteArray expected = kFixture;
    expected.replace("Unknown=\xE9t\xE9 stays\r\n", "");
    expected.replace("[Parameters]\r\nIcur=40\r\n\r\n\r\n", "");
    EXPECT_EQ(readBytes(file()), expected);
}

TEST_F(IniFileTest, NamesWithWhiteSpaceAtTheirEndsAreFoundByTheNamesListed)
{
    // No-break space, vertical tab and form feed around names, as a file edited elsewhere may hold them.
    const QByteArray fixture =
        "[\xA0Sec\x0C]\r\nABC\xA0=1\r\n\x0BVT=2\r\nFF\x0C =3\r\n[\x0Bsec]\r\nABC=4\r\n";
    // "[\xA0Sec\x0C]" and "[\x0Bsec]" differ only in white space and case, so they are read as a
    // single section "Sec", and the first one wins.
    writeBytes(file(), fixture);
    EXPECT_EQ(ini().readSections(), QStringList{"Sec"});
    const QStringList keys = ini().readSection(QStringLiteral("Sec"));
    ASSERT_EQ(keys, QStringList({"ABC", "VT", "FF"}));
    EXPECT_EQ(ini().readSectionValues(QStringLiteral("Sec")), QStringList({"ABC=1", "VT=2", "FF=3"}));
    // Each key name that readSection returns, trimmed of its no-break space, vertical tab or form
    // feed, finds its own value again.
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(ini().readInteger(QStringLiteral("Sec"), keys[i], 0), i + 1) << keys[i].toStdString();
    // The names asked for are trimmed in the same way before matching.
    EXPECT_EQ(ini().readString(QString::fromLatin1("\xA0sec "), QString::fromLatin1("abc\x0B"), QString()),
              "1");

    // A write under a listed name changes that line rather than adding another copy of the key.
    IniFile f = ini();
    f.writeInteger(QStringLiteral("Sec"), QStringLiteral("ABC"), 9);
    f.writeInteger(QStringLiteral("Sec"), QStringLiteral("ff"), 8);
    f.deleteKey(QStringLiteral("Sec"), QStringLiteral("VT"));
    QByteArray expected = fixture;
    // The rewritten lines keep their original white-space bytes around the names.
    expected.replace("ABC\xA0=1", "ABC\xA0=9");
    expected.replace("FF\x0C =3", "FF\x0C =8");
    expected.replace("\x0BVT=2\r\n", "");
    EXPECT_EQ(readBytes(file()), expected);
}

TEST_F(IniFileTest, RefusesNamesAndValuesTheFileCannotHoldWithoutTouchingIt)
{
    writeBytes(file(), kFixture);
    IniFile f = ini();
    const QString S = QStringLiteral("General");
    // A key holding "=", starting with "[" or ";", starting with a blank or empty, a value
    // containing a line break, and a section name with "]" are all refused with IniFileError. The
    // file is left as it was.
    EXPECT_THROW(f.writeString(S, QStringLiteral("a=b"), QStringLiteral("1")), IniFileError);
    EXPECT_THROW(f.writeString(S, QStringLiteral("[x"), QStringLiteral("1")), IniFileError);
    EXPECT_THROW(f.writeString(S, QStringLiteral(";x"), QStringLiteral("1")), IniFileError);
    EXPECT_THROW(f.writeString(S, QStringLiteral(" x"), QStringLiteral("1")), IniFileError);
    EXPECT_THROW(f.writeString(S, QString(), QStringLiteral("1")), IniFileError);
    EXPECT_THROW(f.writeString(S, QStringLiteral("x"), QStringLiteral("1\r\n[Injected]")), IniFileError);
    EXPECT_THROW(f.writeString(QStringLiteral("a]b"), QStringLiteral("x"), QStringLiteral("1")),
                 IniFileError);
    // A name with white space at an end would be stored with it and found without it.
    for (const char *spaced : {"x\xA0", "\xA0x", "\x0Bx", "x\x0C", "x\t"}) {
        const QString name = QString::fromLatin1(spaced);
        EXPECT_FALSE(f.isStorableKeyName(name)) << spaced;
        EXPECT_FALSE(f.isStorableSectionName(name)) << spaced;
        EXPECT_THROW(f.writeString(S, name, QStringLiteral("1")), IniFileError) << spaced;
    }
    // White space inside a name is kept and found, so only white space at the ends is refused.
    EXPECT_TRUE(f.isStorableKeyName(QString::fromLatin1("a\xA0z")));
    EXPECT_EQ(readBytes(file()), kFixture);
}

TEST_F(IniFileTest, ReadOnlyFileRaisesAnErrorNamingTheFileAndStaysUnchanged)
{
    writeBytes(file(), kFixture);
    // A read-only file makes the write fail, and the error text names the file's path.
    QFile::setPermissions(file(), QFileDevice::ReadOwner | QFileDevice::ReadUser);
    try {
        ini().writeInteger(QStringLiteral("Parameters"), QStringLiteral("Icur"), 1);
        FAIL() << "no error";
    } catch (const IniFileError &e) {
        EXPECT_NE(QString::fromStdString(e.what()).indexOf(file()), -1) << e.what();
    }
    EXPECT_EQ(readBytes(file()), kFixture);
}

TEST_F(IniFileTest, MissingFolderRaisesAnError)
{
    // No folders are made for the file, so a missing folder makes the write fail.
    IniFile f(path(QStringLiteral("no/such/folder/x.ini")), AnsiCodePage::Windows1252);
    EXPECT_THROW(f.writeInteger(QStringLiteral("S"), QStringLiteral("k"), 1), IniFileError);
}

TEST_F(IniFileTest, FolderWithoutWriteAccessFailsNamingTheFolderAndLeavesTheFileWhole)
{
    // The file itself is writable: a save must still not fall back to rewriting it in place.
    writeBytes(file(), kFixture);
    // A save makes a temporary file in the same folder and renames it over the old file. The
    // folder's permissions are kept so they can be restored afterwards.
    const QFileDevice::Permissions folderPerms = QFile::permissions(m_dir.path());
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    std::string error;
    {
        PermissionsEnforced asUser;
        try {
            ini().writeInteger(QStringLiteral("Parameters"), QStringLiteral("Icur"), 1);
        } catch (const FileError &e) { // what the windows' file-failure handlers catch
            EXPECT_NE(dynamic_cast<const IniFileError *>(&e), nullptr);
            error = e.what();
        }
    }
    // Restored before the expectations, so the temporary folder can be removed even if one of them
    // fails.
    QFile::setPermissions(m_dir.path(), folderPerms);
    EXPECT_NE(error.find("no temporary file can be made in the folder " + m_dir.path().toStdString()),
              std::string::npos)
        << error;
    EXPECT_EQ(readBytes(file()), kFixture);
}

TEST_F(IniFileTest, FileThatCannotBeReadIsNotReplacedByOneWithoutItsOtherKeys)
{
    writeBytes(file(), kFixture);
    // With write-only permissions reads fail and give the default. A write or delete then fails
    // too, rather than building the new file from an empty read and losing the other keys.
    ASSERT_TRUE(QFile::setPermissions(file(), QFileDevice::WriteOwner));
    std::string error;
    {
        PermissionsEnforced asUser;
        EXPECT_EQ(ini().readInteger(QStringLiteral("Parameters"), QStringLiteral("Icur"), -1), -1)
            << "reads give the default";
        try {
            ini().writeInteger(QStringLiteral("Parameters"), QStringLiteral("Icur"), 1);
        } catch (const IniFileError &e) {
            error = e.what();
        }
        EXPECT_THROW(ini().deleteKey(QStringLiteral("General"), QStringLiteral("DefBase")), IniFileError);
    }
    QFile::setPermissions(file(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_NE(error.find(file().toStdString()), std::string::npos) << error;
    EXPECT_EQ(readBytes(file()), kFixture);
}

TEST_F(IniFileTest, BatchReachesTheFileAtCommitAsOneReplacementWithTheContentOfSingleWrites)
{
    // A generic lambda applies the same edits to a plain IniFile and to a Batch. The last edit
    // uses "K", which matches the "k" just added ignoring case, so 8 replaces 7.
    const auto edits = [](auto &target) {
        target.writeString(QStringLiteral("general"), QStringLiteral("DEFBASE"), QStringLiteral("OTHER"));
        target.writeInteger(QStringLiteral("New"), QStringLiteral("k"), 7);
        target.writeBool(QStringLiteral("Parameters"), QStringLiteral("ShowR"), true);
        target.writeFloat(QStringLiteral("New"), QStringLiteral("r"), 0.25);
        target.writeInteger(QStringLiteral("New"), QStringLiteral("K"), 8); // the key just added
    };
    const QString single = path(QStringLiteral("single.ini"));
    writeBytes(single, kFixture);
    IniFile singleWrites(single, AnsiCodePage::Windows1252);
    edits(singleWrites);

    writeBytes(file(), kFixture);
    // The watch starts before any edit, so every rename onto test.ini during the batch is counted.
    FileReplacements replacements(m_dir.path(), QStringLiteral("test.ini"));
    ASSERT_TRUE(replacements.watching());
    IniFile f = ini();
    IniFile::Batch batch(f);
    edits(batch);
    // A refused write inside a batch throws at once, and the edits already queued still commit.
    EXPECT_THROW(batch.writeString(QStringLiteral("New"), QStringLiteral("a=b"), QStringLiteral("1")),
                 IniFileError);
    EXPECT_EQ(readBytes(file()), kFixture) << "nothing before the commit";
    batch.commit();
    // All queued edits reach the disk as exactly one rename onto test.ini.
    EXPECT_EQ(replacements.take(), 1);
    EXPECT_EQ(readBytes(file()), readBytes(single));
    // The IniFile behind the batch reads the committed content.
    EXPECT_EQ(f.readString(QStringLiteral("New"), QStringLiteral("k"), QString()), "8");
}

TEST_F(IniFileTest, WritingLeavesNoTemporaryFileAndKeepsPermissions)
{
    writeBytes(file(), kFixture);
    // The replacement file gets the same permissions, group read included, and no temporary file
    // is left in the folder.
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                       QFileDevice::WriteUser | QFileDevice::ReadGroup;
    QFile::setPermissions(file(), perms);
    ini().writeInteger(QStringLiteral("Parameters"), QStringLiteral("Icur"), 1);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"test.ini"}));
    EXPECT_EQ(QFile::permissions(file()), perms);
}

TEST_F(IniFileTest, TextGoesThroughTheAnsiCodePage)
{
    // Names and values are encoded in code page 1251, so the bytes on disk are the Windows-1251
    // codes of the Cyrillic text.
    IniFile cyrillic(file(), AnsiCodePage::Windows1251);
    cyrillic.writeString(QString::fromUtf8("Раздел"), QString::fromUtf8("Ключ"),
                         QString::fromUtf8("Значение"));
    EXPECT_EQ(readBytes(file()),
              "[\xD0\xE0\xE7\xE4\xE5\xEB]\r\n\xCA\xEB\xFE\xF7=\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n");
    // Matching ignores case for Cyrillic names as well.
    EXPECT_EQ(cyrillic.readString(QString::fromUtf8("раздел"), QString::fromUtf8("КЛЮЧ"), QString()),
              QString::fromUtf8("Значение"));
    // Key names the code page cannot hold would come back as "?" and no longer match.
    EXPECT_FALSE(ini().isStorableKeyName(QString::fromUtf8("Ключ")));
    EXPECT_TRUE(cyrillic.isStorableKeyName(QString::fromUtf8("Ключ")));
    // Values are written like the system does: what the code page cannot hold becomes "?".
    ini().writeString(QStringLiteral("S"), QStringLiteral("v"), QString::fromUtf8("€ é Ж"));
    EXPECT_EQ(ini().readString(QStringLiteral("S"), QStringLiteral("v"), QString()),
              QString::fromUtf8("€ é ?"));
}

} // namespace
} // namespace varnis::test
