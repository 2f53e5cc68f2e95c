#pragma once
// Reads a disc image the way an independent program does: through xorriso.
// Tests burn into "stdio:" pseudo-drives and check the result here.

#include <string>
#include <vector>

class XorrisoDisc {
public:
    // `imagePath` is the file behind the pseudo-drive ("/tmp/t/disc.iso").
    explicit XorrisoDisc(std::string imagePath) : m_image(std::move(imagePath)) {}

    // True when xorriso is installed; tests that need it fail without it.
    static bool Available();

    // Every path of the newest session as its Joliet tree names them
    // ("/a.zip", "/Backups", "/Backups/b.zip"); empty when there is no image.
    std::vector<std::string> JolietPaths() const;
    // Copies `discPath` out of the newest session (Joliet names). False when
    // xorriso fails.
    bool Extract(const std::string& discPath, const std::string& localPath) const;
    // The number of sessions xorriso finds.
    int Sessions() const;
    // xorriso's whole output for the last command (for failure messages).
    const std::string& Output() const { return m_output; }

private:
    std::string m_image;
    mutable std::string m_output;
};
