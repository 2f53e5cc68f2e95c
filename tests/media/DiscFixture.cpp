/*
 * Builds the simulated machine for each disc test. SetUp stops the test unless the disc writers
 * started and xorriso is present. It then resets the run mode, sends the log to QVLog.txt in the
 * temporary folder and scripts default answers. It also resets settings, creates the burning
 * folder and publishes the volume table through QUORVALEN_VOLUMES. TearDown clears that variable
 * and the log path, and resets the run mode again. The helpers read the log back and make files of
 * reproducible bytes.
 */
#include "media/DiscFixture.h"

#include "app/Log.h"
#include "app/RunMode.h"
#include "app/Settings.h"

#include <cstdlib>
#include <filesystem>
#include <random>

void DiscFixture::SetUp()
{
    ASSERT_TRUE(m_writers.Started()) << m_writers.StartError();
    ASSERT_TRUE(XorrisoDisc::Available()) << "xorriso is needed to read the burned discs";
    ResetRunMode();
    g_bShowWarnings = false;
    g_bLoggingEnabled = true;
    SetLogPath((m_dir / "QVLog.txt").string());
    m_boxes.unscripted = [](const std::string&, unsigned type) {
        // MB_BUTTONMASK keeps only the button set from the type, dropping icon and default-button
        // bits. Any set other than OK or Yes/No is answered with Cancel.
        switch (type & MB_BUTTONMASK) {
        case MB_OK: return IDOK;
        case MB_YESNO: return IDYES;
        default: return IDCANCEL;
        }
    };
    // This must run before the next line, or the reset would wipe the burning folder just set.
    ResetSettings(m_settings);
    m_settings.cdBurning = Burning();
    std::filesystem::create_directories(Burning());
    DeclareVolumes();
}

void DiscFixture::TearDown()
{
    ::unsetenv("QUORVALEN_VOLUMES");
    SetLogPath({});
    ResetRunMode();
}

// Tests call this again mid-test. Each call rewrites the whole table and points the environment
// variable at it again, replacing the earlier value.
void DiscFixture::DeclareVolumes(const std::string& discOptions, const std::string& device)
{
    // An empty device means the pseudo-drive disc.iso. The second disc always uses disc2.iso, and
    // the stick is declared with 1G total and 512M free.
    const std::string first = device.empty() ? "stdio:" + Image() : device;
    WriteFile(m_dir / "volumes",
              "\"" + Disc() + "\" type=cdrom fs=udf device=\"" + first + "\" " + discOptions +
                  "\n\"" + Disc2() + "\" type=cdrom fs=udf device=\"stdio:" +
                  (m_dir / "disc2.iso").string() + "\"\n\"" + (m_dir / "stick").string() +
                  "\" type=removable fs=vfat total=1G free=512M\n");
    ::setenv("QUORVALEN_VOLUMES", (m_dir / "volumes").c_str(), 1);
}

std::string DiscFixture::MakeFile(const std::string& path, size_t size, unsigned seed)
{
    // mt19937 is deterministic, so the same seed and size always give the same bytes. Each char
    // keeps the low 8 bits of a 32-bit draw.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    WriteFile(path, bytes);
    return bytes;
}

std::string DiscFixture::Log() const
{
    return ReadFile(m_dir / "QVLog.txt");
}

int DiscFixture::LogCount(const std::string& text) const
{
    const std::string log = Log();
    int count = 0;
    // Each search restarts one past the last hit, so overlapping matches count: "aa" occurs twice
    // in "aaa".
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

void DiscFixture::Activate(int method)
{
    // This stands in for a burn in progress on the first drive, so inspection code treats that
    // drive as the one being burned with this method.
    m_state.activeBurnMethod = method;
    m_state.activeBurnRoot = Disc();
}
