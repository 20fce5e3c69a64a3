// A private root for a program under test (support/ProgramFolder.h): prog/ holds the program's path and an
// install.log naming data/ as its data folder; the serial devices and the FTDI lookup are pointed at dev/
// and sys/ below the root.
#pragma once

#include "support/Files.h"
#include "support/ProgramFolder.h"

#include <QString>
#include <gtest/gtest.h>

namespace varnis::test
{

class ProgramFolderTest : public ::testing::Test
{
protected:
    explicit ProgramFolderTest(QString programName) : m_root(std::move(programName)) {}

    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }

    QString programFolder() const { return m_root.programFolder(); }
    QString programPath() const { return m_root.programPath(); }
    QString dataFolder() const { return m_root.dataFolder(); }
    QString iniPath() const { return m_root.iniPath(); }

    ProgramFolder m_root;
};

} // namespace varnis::test
