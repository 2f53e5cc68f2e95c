#pragma once
// A test whose activity log goes to a file of its own: logging on, the
// run-mode flags at their defaults before and after, and the log's text at
// hand.

#include "app/Log.h"
#include "app/RunMode.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

class LoggedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRunMode();
        g_bLoggingEnabled = true;
        SetLogPath((m_dir / "QVLog.txt").string());
    }
    void TearDown() override
    {
        SetLogPath({});
        ResetRunMode();
    }
    std::string Log() const { return ReadFile(m_dir / "QVLog.txt"); }

    TempDir m_dir;
};
