/*
 * Builds the table of mounted volumes and answers which volume holds a path. RealVolumes reads
 * /proc/self/mountinfo and /etc/fstab and classifies each mount using sysfs flags.
 * CachedRealVolumes keeps that result for one second behind a mutex. ListVolumes then overlays
 * volumes described in a simulation file, which replace real ones at the same mount point.
 * FindVolume picks the longest mount point holding a path and, beyond basic detail, fills in
 * model, label and space. The parsers take text rather than files, so they work on any string.
 */
#include "platform/Volumes.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Returns the whole file, or an empty string when it cannot be opened; callers treat empty as
// absent, so an empty file and a missing one look alike.
std::string ReadTextFile(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        return {};
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// Paths in mountinfo and fstab write awkward characters as a backslash and three octal digits;
// each such group becomes one byte, so \040 gives 4*8 = 32, a blank, and anything else is copied
// unchanged.
std::string DecodeOctalEscapes(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::isdigit(static_cast<unsigned char>(field[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 2])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 3]))) {
            int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            // The mask keeps a value above 255, such as \777, within one byte.
            out += static_cast<char>(value & 0xFF);
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

// Splits on runs of blanks and tabs and drops empty fields; the views point into line, so they
// live only as long as its text.
std::vector<std::string_view> SplitBlanks(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        if (pos >= line.size())
            break;
        std::size_t end = pos;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t')
            ++end;
        fields.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return fields;
}

// Exact match against known network and cluster file system types, including FUSE types reported
// with their fuse. prefix; FUSE types not listed count as local.
bool IsNetworkFileSystem(std::string_view type)
{
    static const char* const kNetwork[] = {
        "nfs",        "nfs4",      "cifs",       "smb3",     "smbfs", "ncpfs",
        "afs",        "9p",        "ceph",       "glusterfs", "lustre", "davfs",
        "fuse.sshfs", "sshfs",     "fuse.davfs2", "fuse.rclone", "fuse.glusterfs",
        "fuse.s3fs",  "gfs2",      "ocfs2",
    };
    for (const char* name : kNetwork)
        if (type == name)
            return true;
    return false;
}

std::string Upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The sysfs folder of a block device ("/dev/sdb1" → the partition's folder).
std::string SysBlockFolder(const std::string& device)
{
    // Only /dev paths have a sysfs folder; other mount sources give empty.
    if (device.rfind("/dev/", 0) != 0)
        return {};
    char resolved[PATH_MAX];
    // Resolves links such as /dev/disk/by-uuid entries to the kernel device, so /dev/sdb1 yields
    // the name sdb1.
    if (!::realpath(device.c_str(), resolved))
        return {};
    std::string name = resolved;
    name = name.substr(name.rfind('/') + 1);
    std::string link = "/sys/class/block/" + name;
    // The /sys/class/block entry is a link; resolving it gives the real sysfs folder, where a
    // partition's folder sits inside its disk's, which callers use by taking the parent folder.
    if (!::realpath(link.c_str(), resolved))
        return {};
    return resolved;
}

bool IsRemovableDevice(const std::string& device)
{
    std::string folder = SysBlockFolder(device);
    if (folder.empty())
        return false;
    std::string flag = ReadTextFile(folder + "/removable");
    if (flag.empty()) // a partition: the flag sits on the whole disk
        flag = ReadTextFile(folder.substr(0, folder.rfind('/')) + "/removable");
    // Only a flag starting with 1 counts; an unreadable flag means not removable.
    return !flag.empty() && flag[0] == '1';
}

std::string DeviceModel(const std::string& device)
{
    std::string folder = SysBlockFolder(device);
    if (folder.empty())
        return {};
    std::string model = ReadTextFile(folder + "/device/model");
    // Partitions have no device/model of their own, so the whole disk's is used.
    if (model.empty())
        model = ReadTextFile(folder.substr(0, folder.rfind('/')) + "/device/model");
    // sysfs values end with a newline and models are often padded with blanks, so trailing white
    // space is trimmed.
    while (!model.empty() && std::isspace(static_cast<unsigned char>(model.back())))
        model.pop_back();
    return model;
}

// Reads a decimal count with an optional binary unit suffix: "512M" gives 512 << 20 = 536870912,
// and no suffix means bytes. Signs, blanks, decimals and unknown units fail and leave value
// untouched.
bool ParseByteCount(std::string_view text, uint64_t& value)
{
    if (text.empty())
        return false;
    uint64_t number = 0;
    std::size_t i = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Stops before number * 10 + 9 could pass the 64-bit maximum, so an over-long digit string
        // fails rather than wrapping.
        if (number > (UINT64_MAX - 9) / 10)
            return false;
        number = number * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    if (i == 0)
        return false;
    std::string_view unit = text.substr(i);
    unsigned shift = 0;
    if (unit.empty() || unit == "B" || unit == "b")
        shift = 0;
    else if (unit == "K" || unit == "k" || unit == "KB" || unit == "KiB")
        shift = 10;
    else if (unit == "M" || unit == "m" || unit == "MB" || unit == "MiB")
        shift = 20;
    else if (unit == "G" || unit == "g" || unit == "GB" || unit == "GiB")
        shift = 30;
    else if (unit == "T" || unit == "t" || unit == "TB" || unit == "TiB")
        shift = 40;
    else
        return false;
    // The shifted value must still fit in 64 bits: with G, numbers above 2^34 - 1 fail.
    if (shift && number > (UINT64_MAX >> shift))
        return false;
    value = number << shift;
    return true;
}

// Accepts a drive type name in any case, with or without a drive_ prefix, disc being another name
// for cdrom, so "DRIVE_Fixed" and "fixed" both give DRIVE_FIXED; a single digit 0 to 6 is taken as
// the type number itself.
bool ParseDriveType(std::string_view text, int& type)
{
    struct Name {
        const char* name;
        int type;
    };
    static const Name kNames[] = {
        {"unknown", DRIVE_UNKNOWN}, {"noroot", DRIVE_NO_ROOT_DIR}, {"removable", DRIVE_REMOVABLE},
        {"fixed", DRIVE_FIXED},     {"remote", DRIVE_REMOTE},      {"cdrom", DRIVE_CDROM},
        {"disc", DRIVE_CDROM},      {"ramdisk", DRIVE_RAMDISK},
    };
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("drive_", 0) == 0)
        lower = lower.substr(6);
    for (const Name& n : kNames) {
        if (lower == n.name) {
            type = n.type;
            return true;
        }
    }
    if (lower.size() == 1 && lower[0] >= '0' && lower[0] <= '6') {
        type = lower[0] - '0';
        return true;
    }
    return false;
}

// Splits a simulation line into fields, honouring double quotes.
bool SplitQuoted(std::string_view line, std::vector<std::string>& fields)
{
    fields.clear();
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        if (pos >= line.size())
            break;
        std::string field;
        bool quoted = false;
        while (pos < line.size() && (quoted || (line[pos] != ' ' && line[pos] != '\t'))) {
            if (line[pos] == '"') {
                quoted = !quoted;
                ++pos;
                continue;
            }
            field += line[pos++];
        }
        if (quoted)
            return false;
        fields.push_back(std::move(field));
    }
    return true;
}

// Drops trailing slashes so "/media/usb/" and "/media/usb" compare equal, keeping a lone "/".
std::string NormalizeRoot(std::string root)
{
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

// True when path is root itself or lies beneath it at a folder boundary: /media/usb holds
// /media/usb/a but not /media/usb2, and "/" holds every absolute path.
bool HoldsPath(const std::string& root, const std::string& path)
{
    if (root == "/")
        return !path.empty() && path.front() == '/';
    if (path.compare(0, root.size(), root) != 0)
        return false;
    return path.size() == root.size() || path[root.size()] == '/';
}

// Finds the file system label by scanning /dev/disk/by-label for the link that resolves to the
// same device node; empty when nothing matches or the folder is missing.
std::string LabelOf(const std::string& device)
{
    if (device.rfind("/dev/", 0) != 0)
        return {};
    char wanted[PATH_MAX];
    if (!::realpath(device.c_str(), wanted))
        return {};
    // /dev/disk/by-label holds one link per labelled file system, its name
    // with blanks and slashes escaped as \x20 and \x2f.
    const std::string folder = "/dev/disk/by-label";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return {};
    std::string label;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        char target[PATH_MAX];
        std::string link = folder + "/" + entry->d_name;
        if (!::realpath(link.c_str(), target) || std::string_view(target) != wanted)
            continue;
        std::string_view name = entry->d_name;
        for (std::size_t i = 0; i < name.size(); ++i) {
            // Turns each \xHH escape back into its byte, so "My\x20Stick" gives "My Stick".
            if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
                label += static_cast<char>(std::strtol(std::string(name.substr(i + 2, 2)).c_str(), nullptr, 16));
                i += 3;
                continue;
            }
            label += name[i];
        }
        // The first link resolving to the device ends the scan.
        break;
    }
    ::closedir(dir);
    return label;
}

// Takes sizes from statvfs only when none are known yet, so simulated sizes are kept. Total counts
// all blocks and free counts only blocks available to unprivileged users, both in fragment-size
// units.
void FillSpace(VolumeInfo& volume, const std::string& pathForStat)
{
    if (volume.haveSpace)
        return;
    struct statvfs st{};
    // On failure haveSpace stays false and the sizes are left as they were.
    if (::statvfs(pathForStat.c_str(), &st) != 0)
        return;
    volume.totalBytes = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
    volume.freeBytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    volume.haveSpace = true;
}

std::vector<VolumeInfo> RealVolumes()
{
    std::vector<VolumeInfo> volumes;
    // Mounts come in mountinfo order, so the last mount on a point is the one kept.
    for (const MountEntry& mount : ParseMountInfo(ReadTextFile("/proc/self/mountinfo"))) {
        VolumeInfo volume;
        volume.root = NormalizeRoot(mount.mountPoint);
        volume.device = mount.device;
        volume.fsType = mount.fsType;
        volume.fileSystemName = FileSystemDisplayName(mount.fsType);
        volume.readOnly = mount.readOnly;
        bool removable = false;
        // Only /dev sources can have a sysfs removable flag.
        if (mount.device.rfind("/dev/", 0) == 0)
            removable = IsRemovableDevice(mount.device);
        volume.driveType = ClassifyMount(mount, removable);
        // A later mount on the same point hides the earlier one.
        std::erase_if(volumes, [&](const VolumeInfo& v) { return v.root == volume.root; });
        volumes.push_back(std::move(volume));
    }
    // Disc drives with nothing mounted: no file system to read.
    for (const MountEntry& drive : ParseFstabDiscDrives(ReadTextFile("/etc/fstab"))) {
        const std::string root = NormalizeRoot(drive.mountPoint);
        // A mounted disc is already listed under its mount point, so only fstab drives whose point
        // has no mount are added, with no space, file system or label.
        if (std::any_of(volumes.begin(), volumes.end(),
                        [&](const VolumeInfo& v) { return v.root == root; }))
            continue;
        VolumeInfo volume;
        volume.root = root;
        volume.device = drive.device;
        volume.driveType = DRIVE_CDROM;
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

// Reads the simulation file named by an environment variable; unset or empty means none. A missing
// file reads as empty text, and on a parse error the volumes from earlier lines are still
// returned.
std::vector<VolumeInfo> SimulatedVolumes()
{
    std::vector<VolumeInfo> volumes;
    const char* file = std::getenv("QUORVALEN_VOLUMES");
    if (!file || !*file)
        return volumes;
    ParseVolumeSimulation(ReadTextFile(file), volumes);
    return volumes;
}

} // namespace

// After six fixed fields, mountinfo has any number of optional tagged fields ended by a lone "-",
// then type and source. Lines that are too short, lack the dash or have a relative mount point are
// skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text)
{
    std::vector<MountEntry> mounts;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::vector<std::string_view> fields = SplitBlanks(text.substr(pos, end - pos));
        pos = end + 1;
        // id parent major:minor root mount-point options [optional…] - type source super
        std::size_t dash = 0;
        // The first six fields are always present, so the separator is looked for only after them.
        for (std::size_t i = 6; i < fields.size(); ++i) {
            if (fields[i] == "-") {
                dash = i;
                break;
            }
        }
        if (dash == 0 || dash + 2 >= fields.size())
            continue;
        MountEntry mount;
        mount.mountPoint = DecodeOctalEscapes(fields[4]);
        mount.fsType = DecodeOctalEscapes(fields[dash + 1]);
        mount.device = DecodeOctalEscapes(fields[dash + 2]);
        std::string_view options = fields[5];
        // Only a leading ro option marks the mount read-only.
        mount.readOnly = options == "ro" || options.rfind("ro,", 0) == 0;
        if (mount.mountPoint.empty() || mount.mountPoint.front() != '/')
            continue;
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

// Keeps fstab entries for optical drives, known by an sr device, the /dev/cdrom or /dev/dvd names,
// or iso9660 or udf among the types; "/dev/sr0 /media/cdrom udf,iso9660 ro,noauto 0 0" qualifies.
std::vector<MountEntry> ParseFstabDiscDrives(std::string_view text)
{
    std::vector<MountEntry> drives;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // Everything after # is a comment, even mid-line.
        const std::size_t hash = line.find('#');
        if (hash != std::string_view::npos)
            line = line.substr(0, hash);
        // device mount-point types options [dump [pass]]
        std::vector<std::string_view> fields = SplitBlanks(line);
        if (fields.size() < 4)
            continue;
        MountEntry drive;
        drive.device = DecodeOctalEscapes(fields[0]);
        drive.mountPoint = DecodeOctalEscapes(fields[1]);
        // Commas around the list make ",udf," match udf only as a whole entry.
        const std::string types = "," + std::string(fields[2]) + ",";
        const bool optical = drive.device.rfind("/dev/sr", 0) == 0 ||
                             drive.device == "/dev/cdrom" || drive.device == "/dev/dvd" ||
                             types.find(",iso9660,") != std::string::npos ||
                             types.find(",udf,") != std::string::npos;
        if (!optical || drive.device.rfind("/dev/", 0) != 0 || drive.mountPoint.empty() ||
            drive.mountPoint.front() != '/')
            continue;
        drives.push_back(std::move(drive));
    }
    return drives;
}

// Order settles overlaps: disc signs beat the removable flag, removable beats network, and
// anything unmatched is fixed, so a removable device holding iso9660 counts as DRIVE_CDROM.
int ClassifyMount(const MountEntry& mount, bool removableDevice)
{
    if (mount.device.rfind("/dev/sr", 0) == 0 || mount.fsType == "iso9660" || mount.fsType == "udf")
        return DRIVE_CDROM;
    if (removableDevice)
        return DRIVE_REMOVABLE;
    if (IsNetworkFileSystem(mount.fsType))
        return DRIVE_REMOTE;
    if (mount.fsType == "tmpfs" || mount.fsType == "ramfs")
        return DRIVE_RAMDISK;
    return DRIVE_FIXED;
}

// Gives a few types the names users know and otherwise upper-cases the kernel name, so ext4 shows
// as EXT4.
std::string FileSystemDisplayName(std::string_view fsType)
{
    if (fsType == "vfat")
        return "FAT32";
    if (fsType == "msdos")
        return "FAT";
    if (fsType == "ntfs" || fsType == "ntfs3")
        return "NTFS";
    return Upper(fsType);
}

// Each line holds a mount point and key=value fields, for example /media/usb type=removable
// total=16G free=2G label="My Stick". Unset values default to a fixed ext4 volume on device
// "simulated". The first bad line stops parsing with false and a "line N: ..." message, keeping
// volumes from earlier lines.
bool ParseVolumeSimulation(std::string_view text, std::vector<VolumeInfo>& volumes,
                           std::string* error)
{
    int lineNumber = 0;
    std::size_t pos = 0;
    auto fail = [&](const std::string& what) {
        if (error)
            *error = "line " + std::to_string(lineNumber) + ": " + what;
        return false;
    };
    std::vector<std::string> fields;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        std::size_t hash = line.find('#');
        // A # is a comment only when no quote comes before it, so quoted values may contain #.
        if (hash != std::string_view::npos && line.substr(0, hash).find('"') == std::string_view::npos)
            line = line.substr(0, hash);
        if (!SplitQuoted(line, fields))
            return fail("unterminated quote");
        if (fields.empty())
            continue;
        // Quotes are already removed here, so a quoted "/media/my disk" is accepted.
        if (fields[0].empty() || fields[0].front() != '/')
            return fail("the mount point must be an absolute path");
        VolumeInfo volume;
        volume.root = NormalizeRoot(fields[0]);
        volume.fsType = "ext4";
        volume.driveType = DRIVE_FIXED;
        volume.simulated = true;
        volume.device = "simulated";
        bool haveTotal = false;
        bool haveFree = false;
        std::string fsName;
        bool fsNameGiven = false;
        // A repeated key overwrites its earlier value.
        for (std::size_t i = 1; i < fields.size(); ++i) {
            std::size_t equals = fields[i].find('=');
            if (equals == std::string::npos)
                return fail("expected key=value: " + fields[i]);
            std::string key = fields[i].substr(0, equals);
            std::string value = fields[i].substr(equals + 1);
            if (key == "type") {
                if (!ParseDriveType(value, volume.driveType))
                    return fail("unknown drive type " + value);
            } else if (key == "fs") {
                volume.fsType = value;
            } else if (key == "fsname") {
                fsName = value;
                fsNameGiven = true;
            } else if (key == "total") {
                if (!ParseByteCount(value, volume.totalBytes))
                    return fail("bad size " + value);
                haveTotal = true;
            } else if (key == "free") {
                if (!ParseByteCount(value, volume.freeBytes))
                    return fail("bad size " + value);
                haveFree = true;
            } else if (key == "label") {
                volume.label = value;
            } else if (key == "device") {
                volume.device = value;
            } else if (key == "model") {
                volume.model = value;
            } else if (key == "readonly") {
                volume.readOnly = value == "1" || value == "true" || value == "yes";
            } else {
                return fail("unknown key " + key);
            }
        }
        // An explicit empty name simulates a volume whose information cannot be read.
        volume.fileSystemName = fsNameGiven ? fsName : FileSystemDisplayName(volume.fsType);
        // With only free given, total equals it (free=2G gives total 2G); with only total, free is
        // 0.
        if (haveFree && !haveTotal)
            volume.totalBytes = volume.freeBytes;
        if (haveTotal && !haveFree)
            volume.freeBytes = 0;
        // With neither size, haveSpace stays false, so FindVolume's FillSpace may still try
        // statvfs on the simulated root.
        volume.haveSpace = haveTotal || haveFree;
        volumes.push_back(std::move(volume));
    }
    return true;
}

namespace {

// The real table changes rarely; reading it (and sysfs) for every file of a
// restore would dominate the run, so it is kept for a second.
std::vector<VolumeInfo> CachedRealVolumes()
{
    static std::mutex mutex;
    static std::vector<VolumeInfo> cached;
    static std::chrono::steady_clock::time_point readAt;
    static bool valid = false;
    std::lock_guard<std::mutex> lock(mutex);
    auto now = std::chrono::steady_clock::now();
    // Rereads on first use or once more than a second has passed; the result is returned by value,
    // so callers can change their copy freely.
    if (!valid || now - readAt > std::chrono::seconds(1)) {
        cached = RealVolumes();
        readAt = now;
        valid = true;
    }
    return cached;
}

} // namespace

// Each simulated volume replaces any listed volume with the same root, real or earlier simulated,
// and is appended at the end.
std::vector<VolumeInfo> ListVolumes()
{
    std::vector<VolumeInfo> volumes = CachedRealVolumes();
    for (VolumeInfo& simulated : SimulatedVolumes()) {
        std::erase_if(volumes, [&](const VolumeInfo& v) { return v.root == simulated.root; });
        volumes.push_back(std::move(simulated));
    }
    return volumes;
}

// Needs an absolute path; a relative one, or a path no volume holds, gives false. The longest
// holding root wins, so /media/usb/a matches /media/usb over /. Basic detail stops at the table's
// fields; otherwise real volumes get model and label from their device, and any volume without
// sizes gets them from statvfs.
bool FindVolume(const std::string& path, VolumeInfo& volume, VolumeDetail detail)
{
    if (path.empty() || path.front() != '/')
        return false;
    std::vector<VolumeInfo> volumes = ListVolumes();
    const VolumeInfo* best = nullptr;
    for (const VolumeInfo& candidate : volumes) {
        if (!HoldsPath(candidate.root, path))
            continue;
        // Equal roots cannot occur (later entries replaced earlier ones);
        // a simulated volume wins over a real one of the same length.
        if (!best || candidate.root.size() > best->root.size() ||
            (candidate.root.size() == best->root.size() && candidate.simulated))
            best = &candidate;
    }
    if (!best)
        return false;
    volume = *best;
    if (detail == VolumeDetail::Basic)
        return true;
    // Simulated volumes keep the model and label from their simulation line.
    if (!volume.simulated) {
        volume.model = DeviceModel(volume.device);
        volume.label = LabelOf(volume.device);
    }
    FillSpace(volume, volume.root);
    return true;
}

// Succeeds only when the found volume has sizes; both outputs are untouched on false.
bool GetDiskFreeSpace(const std::string& path, uint64_t& freeBytes, uint64_t& totalBytes)
{
    VolumeInfo volume;
    if (!FindVolume(path, volume) || !volume.haveSpace)
        return false;
    freeBytes = volume.freeBytes;
    totalBytes = volume.totalBytes;
    return true;
}
