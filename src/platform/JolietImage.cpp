/*
 * Builds an ISO 9660 image with Joliet names through libisofs and turns it into a burn_source that
 * libburn can write. A JolietImage owns one libisofs image. Import reads an existing session into
 * it through a data source whose block reads go to a BurnDrive, and AddFile puts local files into
 * the root folder. CreateSource and SizeInBytes then run the image's producer, with options that
 * depend on whether anything was imported. Library failures become text through LibraryError,
 * which adds both the libisofs error text and the messages collected by the disc library.
 */
#include "platform/JolietImage.h"

#include "platform/BurnDrive.h"
#include "platform/DiscLibrary.h"
#include "platform/DiscLibraryHeaders.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>

namespace {

void AppendLibraryMessages(std::string& error)
{
    // Taking the collected messages also clears them, so each message is reported only once.
    // Callers drop old messages before a library call, so only that call's messages end up here.
    const std::string messages = TakeDiscLibraryMessages();
    if (messages.empty())
        return;
    error += ": ";
    error += messages;
}

std::string LibraryError(const std::string& what, int code)
{
    std::string error = what;
    // Only negative results are libisofs error codes. A zero or positive code, as when
    // CreateSource gets no source, adds no library text, only the collected messages.
    if (code < 0) {
        error += ": ";
        error += iso_error_to_msg(code);
    }
    AppendLibraryMessages(error);
    return error;
}

// The disc as libisofs reads it while importing: block by block through the
// grabbed drive.
int OpenSource(IsoDataSource*)
{
    // The drive is already grabbed and stays open for the whole import, so opening and closing the
    // source have nothing to do.
    return ISO_SUCCESS;
}

int CloseSource(IsoDataSource*)
{
    return ISO_SUCCESS;
}

int ReadSourceBlock(IsoDataSource* source, uint32_t lba, uint8_t* buffer)
{
    // `data` holds the BurnDrive that Import stored. Each call reads exactly one 2 KiB block at
    // `lba`, and a failed read is reported with libisofs's data-source failure code.
    auto* drive = static_cast<BurnDrive*>(source->data);
    return drive->ReadBlocks(lba, 1, buffer) ? ISO_SUCCESS
                                             : static_cast<int>(ISO_DATA_SOURCE_FAILURE);
}

// libisofs frees the structure itself (with free) after this; the drive is
// not ours.
void FreeSource(IsoDataSource* source)
{
    // Clearing the pointer is all there is to release, because libisofs frees the structure
    // itself.
    source->data = nullptr;
}

// Walks `dir`, calling `visit(path, node, level)` for each child (parents
// first); `level` is the folder level of the child's parent, the root being 1.
template <typename Visit>
void Walk(IsoDir* dir, const std::string& path, int level, Visit&& visit)
{
    IsoDirIter* iter = nullptr;
    // A folder whose children cannot be listed is skipped silently; the rest of the walk goes on.
    if (iso_dir_get_children(dir, &iter) < 0)
        return;
    IsoNode* node = nullptr;
    while (iso_dir_iter_next(iter, &node) == 1) {
        // Paths are built from the root's empty path, so a child of the root becomes "/a.zip" and
        // its grandchild "/Backups/b.zip".
        const std::string child = path + "/" + iso_node_get_name(node);
        visit(child, node, level);
        // The recursion comes after `visit`, which puts parents before their contents. For
        // example, "/Backups" is visited with level 1 and "/Backups/b.zip" with level 2.
        if (iso_node_get_type(node) == LIBISO_DIR)
            Walk(reinterpret_cast<IsoDir*>(node), child, level + 1, visit);
    }
    iso_dir_iter_free(iter);
}

} // namespace

// The length implied by the lead byte decides the count: a sequence of one to three bytes makes
// one unit, and a four-byte sequence makes a surrogate pair of two. For example, "é" (two bytes)
// counts 1 and a four-byte character counts 2.
size_t Utf16Length(const std::string& name)
{
    size_t units = 0;
    for (size_t i = 0; i < name.size();) {
        const auto lead = static_cast<unsigned char>(name[i]);
        size_t length = 1;
        if (lead >= 0xF0 && lead < 0xF8)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        // When a sequence is cut short by the end of the text, its lead byte counts as one unit
        // and the remaining bytes are then counted one by one.
        if (i + length > name.size())
            length = 1;
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return units;
}

std::unique_ptr<JolietImage> JolietImage::Create(const std::string& volumeId,
                                                 const std::string& application,
                                                 std::string& error)
{
    error.clear();
    if (!DiscLibraryStarted()) {
        error = "The disc libraries are not started.";
        return nullptr;
    }
    // From here on, an early return lets the destructor release whatever part of the image exists;
    // the destructor checks m_image for null.
    std::unique_ptr<JolietImage> image(new JolietImage);
    const int result = iso_image_new(volumeId.c_str(), &image->m_image);
    if (result < 0) {
        error = LibraryError("Cannot create an image", result);
        return nullptr;
    }
    // Names are taken as they are on this system, never cut short: an
    // oversized name is refused where it is added.
    iso_image_set_truncate_mode(image->m_image, 0, 255);
    // The names are also stored so that Import can put them back after the old volume's names have
    // replaced them.
    image->Name(volumeId, application);
    return image;
}

JolietImage::~JolietImage()
{
    if (m_image)
        iso_image_unref(m_image);
}

void JolietImage::Name(const std::string& volumeId, const std::string& application)
{
    m_volumeId = volumeId;
    m_application = application;
    iso_image_set_volume_id(m_image, volumeId.c_str());
    iso_image_set_publisher_id(m_image, application.c_str());
    iso_image_set_application_id(m_image, application.c_str());
    iso_image_set_data_preparer_id(m_image, application.c_str());
}

bool JolietImage::Import(BurnDrive& drive, uint32_t startBlock, std::string& error)
{
    error.clear();
    // Messages left over from earlier calls are dropped, so an error reports only what this import
    // produced.
    TakeDiscLibraryMessages();
    // calloc zeroes the structure, so every callback and field not set below is null.
    auto* source = static_cast<IsoDataSource*>(std::calloc(1, sizeof(IsoDataSource)));
    if (!source) {
        error = "Out of memory";
        return false;
    }
    // The single reference is ours and is dropped once the import returns. Per the header, the
    // image keeps reading from the drive after that.
    source->refcount = 1;
    source->open = OpenSource;
    source->close = CloseSource;
    source->read_block = ReadSourceBlock;
    source->free_data = FreeSource;
    source->data = &drive;

    IsoReadOpts* options = nullptr;
    int result = iso_read_opts_new(&options, 0);
    if (result < 0) {
        iso_data_source_unref(source);
        error = LibraryError("Cannot read the disc's image", result);
        return false;
    }
    iso_read_opts_set_start_block(options, startBlock);
    // The old session's ISO 9660:1999 tree, AAIP attributes and MD5 sums are not read.
    iso_read_opts_set_no_iso1999(options, 1);
    iso_read_opts_set_no_aaip(options, 1);
    iso_read_opts_set_no_md5(options, 1);
    result = iso_image_import(m_image, source, options, nullptr);
    iso_read_opts_free(options);
    iso_data_source_unref(source);
    if (result < 0) {
        error = LibraryError("Cannot read the disc's image", result);
        return false;
    }
    // Importing takes over the old volume's names; the new session has ours.
    Name(m_volumeId, m_application);
    // CreateSource writes an appendable session only when this is set, so the new tree refers to
    // the imported session's files where they already lie on the disc.
    m_imported = true;
    return true;
}

std::vector<std::string> JolietImage::Paths() const
{
    std::vector<std::string> paths;
    Walk(iso_image_get_root(m_image), "", 1,
         [&](const std::string& path, IsoNode*, int) { paths.push_back(path); });
    return paths;
}

bool JolietImage::HasRootEntry(const std::string& name) const
{
    IsoNode* node = nullptr;
    // libisofs returns 1 when the node exists. Both 0 (no such name) and negative errors read as
    // false.
    return iso_dir_get_node(iso_image_get_root(m_image), name.c_str(), &node) == 1;
}

// iso_node_remove drops a folder together with what it holds (its
// iso_node_remove_tree crashes on a plain file in libisofs 1.5.4).
bool JolietImage::RemoveRootEntry(const std::string& name)
{
    IsoNode* node = nullptr;
    if (iso_dir_get_node(iso_image_get_root(m_image), name.c_str(), &node) != 1)
        return false;
    return iso_node_remove(node) >= 0;
}

bool JolietImage::AddFile(const std::string& localPath, const std::string& name,
                          std::string& error)
{
    error.clear();
    // The check runs before any library call, so an empty or overlong name never reaches the
    // image. For example, a name of 65 two-byte letters counts 65 units and is refused.
    if (name.empty() || Utf16Length(name) > kJolietNameLimit) {
        error = "The name '" + name + "' is longer than Joliet allows (" +
                std::to_string(kJolietNameLimit) + " characters)";
        return false;
    }
    TakeDiscLibraryMessages();
    IsoNode* node = nullptr;
    const int result = iso_tree_add_new_node(m_image, iso_image_get_root(m_image), name.c_str(),
                                             localPath.c_str(), &node);
    if (result < 0) {
        error = LibraryError("Cannot add '" + localPath + "'", result);
        return false;
    }
    return true;
}

int JolietImage::Levels() const
{
    int levels = 1;
    // Only folders raise the count: a folder visited at level L holds entries at level L+1. So
    // "/Backups/Old" gives 3, and a root holding only files stays at 1.
    Walk(iso_image_get_root(m_image), "", 1, [&](const std::string&, IsoNode* node, int level) {
        if (iso_node_get_type(node) == LIBISO_DIR)
            levels = std::max(levels, level + 1);
    });
    return levels;
}

burn_source* JolietImage::CreateSource(uint32_t startBlock, uint8_t* overwriteBuffer,
                                       bool sizeOnly, std::string& error)
{
    error.clear();
    TakeDiscLibraryMessages();
    IsoWriteOpts* options = nullptr;
    int result = iso_write_opts_new(&options, 0);
    if (result < 0) {
        error = LibraryError("Cannot prepare the image", result);
        return nullptr;
    }
    iso_write_opts_set_iso_level(options, 3); // files of 4 GiB and more
    iso_write_opts_set_joliet(options, 1);
    iso_write_opts_set_joliet_longer_paths(options, 1);
    iso_write_opts_set_joliet_utf16(options, 1);
    iso_write_opts_set_rockridge(options, 0);
    // An image that was never imported is written as a standalone session; after Import it is
    // written as an addition to the imported session.
    iso_write_opts_set_appendable(options, m_imported ? 1 : 0);
    // The session is laid out from `startBlock`, which is why SizeInBytes takes the same start
    // block that the write will use.
    iso_write_opts_set_ms_block(options, startBlock);
    if (overwriteBuffer)
        iso_write_opts_set_overwrite_buf(options, overwriteBuffer);
    // A size-only source is told in advance that it will be cancelled before its data is read.
    if (sizeOnly)
        iso_write_opts_set_will_cancel(options, 1);
    // 2048 blocks of 2 KiB give a 4 MiB buffer between the producer and the drive.
    iso_write_opts_set_fifo_size(options, kImageBufferBlocks);
    burn_source* source = nullptr;
    result = iso_image_create_burn_source(m_image, options, &source);
    iso_write_opts_free(options);
    if (result < 0 || !source) {
        error = LibraryError("Cannot build the image", result);
        return nullptr;
    }
    return source;
}

void JolietImage::WaitUntilProduced()
{
    // There are at most 100 waits of 50 ms, so the wait ends after about 5 seconds even if the
    // producer is still running.
    for (int tries = 0; tries < 100 && iso_image_generator_is_running(m_image) == 1; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

uint64_t JolietImage::SizeInBytes(uint32_t startBlock)
{
    std::string error;
    // The size comes from a throwaway source built from the current tree. Any failure reads as
    // size 0, and its error text is discarded.
    burn_source* source = CreateSource(startBlock, nullptr, true, error);
    if (!source)
        return 0;
    burn::burn_source* stream = LibburnSource(source);
    const off_t size = stream->get_size(stream);
    // The source is never read, so its producer is cancelled before the source is freed, and the
    // wait below lets the producer end before returning.
    if (!stream->read && stream->version >= 1 && stream->cancel)
        stream->cancel(stream);
    burn::burn_source_free(stream);
    WaitUntilProduced();
    // Messages from this throwaway run are dropped so that they do not show up in a later error.
    TakeDiscLibraryMessages();
    // A size of zero or less reported by libburn becomes 0, the same result as a failure.
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}
