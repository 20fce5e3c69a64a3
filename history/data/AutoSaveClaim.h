// The Auto Save working file of one running copy of Varnis2 in a History folder.
//
// Two copies on one data folder must not share autosave.csv: each save would replace the other's rows,
// and the close of one would delete the file the other relies on. A copy therefore claims a working file
// for its whole run, by an flock on a hidden lock file beside it: the first copy has autosave.csv, a
// further one "autosave (2).csv", and so on. The kernel releases a claim when its copy ends, also by a
// kill, so the rows that a copy which is gone left in its working file are taken up by the next copy that
// starts: such a file is claimed before a free one without rows, and the further ones that copies which
// are gone left are claimed with it, for their rows to be taken up as well.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace varnis
{

class AutoSaveClaim
{
public:
    // Claims a working file in `historyDir`. Where no lock can be had (a History folder without write
    // access, a file system without flock) it is autosave.csv, unclaimed, as for a single copy.
    explicit AutoSaveClaim(const QString &historyDir);
    ~AutoSaveClaim(); // releases the claim
    AutoSaveClaim(const AutoSaveClaim &) = delete;
    AutoSaveClaim &operator=(const AutoSaveClaim &) = delete;

    // The working file: autosave.csv for number 1, "autosave (<number>).csv" after it.
    QString path() const { return m_path; }
    int number() const { return m_number; }
    bool isClaimed() const { return m_fd >= 0; }
    // Whether the working file was there when it was claimed: the rows of a run that ended without
    // closing (or of a copy without a claim that is still running).
    bool heldRows() const { return m_heldRows; }

    // The working files after this copy's that hold rows and whose copies are gone, each claimed by this
    // copy until it is released: no other copy takes their rows up meanwhile. None without a claim.
    QStringList leftFiles() const;
    void releaseLeftFile(const QString &path);

    // The working file of the given number in `historyDir`.
    static QString fileName(const QString &historyDir, int number);

private:
    void claimLeftFiles(const QString &historyDir);

    struct LeftFile {
        QString path;
        int fd;
    };
    QString m_path;
    int m_number = 1;
    int m_fd = -1;
    bool m_heldRows = false;
    std::vector<LeftFile> m_leftFiles;
};

} // namespace varnis
