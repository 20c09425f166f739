/*
 * Keeps files in memory behind two maps: names_ leads from a normalised name to a file, open_ from
 * a handle to a file and a position. Both hold shares of the file, so a deleted, renamed or
 * replaced name leaves open handles with the bytes they had. Two side maps mark files whose
 * content is not in their FileBytes: borrowed_ has a view of the caller's bytes, hollow_sizes_
 * just a length. Sizes and reads must therefore look there first. Handle 0 stands for failure.
 */
#include "platform/memory_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace melodine {

// Separators change before the leading "./" is cut, so ".\Songs\a.ork" and "songs/A.ORK" both give
// "SONGS/A.ORK". Only ASCII letters are folded.
std::string MemoryFiles::key(const std::string& name) {
    std::string k = name;
    for (char& c : k) {
        if (c == '\\') c = '/';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    while (k.rfind("./", 0) == 0) k.erase(0, 2);
    return k;
}

void MemoryFiles::add(const std::string& name, const Bytes& bytes) {
    names_[key(name)] = {name, std::make_shared<FileBytes>(bytes)};
}

void MemoryFiles::add_borrowed(const std::string& name, std::string_view bytes) {
    auto file = std::make_shared<FileBytes>();
    // The FileBytes stays empty and serves as the key to the view. As the map holds a share of it,
    // no other file can get its address while the entry stands.
    borrowed_[file] = bytes;
    names_[key(name)] = {name, std::move(file)};
}

// Does nothing for a file that is not borrowed. Once the view is erased, size_of and file_read go
// to the file's own bytes.
void MemoryFiles::own(const File& file) {
    const auto it = borrowed_.find(file);
    if (it == borrowed_.end()) return;
    file->write(0, it->second.data(), it->second.size());
    borrowed_.erase(it);
}

std::optional<MemoryFiles::Bytes> MemoryFiles::bytes(const std::string& name) const {
    const auto it = names_.find(key(name));
    if (it == names_.end()) return std::nullopt;
    if (const auto view = borrowed_.find(it->second.second); view != borrowed_.end())
        return Bytes(view->second.begin(), view->second.end());
    return it->second.second->copy();
}

std::optional<MemoryFiles::Bytes> MemoryFiles::take(const std::string& name) {
    const auto it = names_.find(key(name));
    if (it == names_.end()) return std::nullopt;
    // A borrowed file's own bytes are still empty here, so they must be filled in before the move.
    own(it->second.second);
    Bytes bytes = it->second.second->take();
    names_.erase(it);
    return bytes;
}

bool MemoryFiles::hand_over(const std::string& name, const FileBytes::Sink& sink) {
    const auto it = names_.find(key(name));
    if (it == names_.end()) return false;
    own(it->second.second);
    // A share is kept because erasing the name may drop the last other one. The name is gone even
    // when the sink then fails.
    const File file = it->second.second;
    names_.erase(it);
    return file->hand_over(sink);
}

bool MemoryFiles::hand_over_file(const std::string& name,
                                 const std::function<bool(FileHandle disk_handle)>& take) {
    const auto it = names_.find(key(name));
    // The name goes only after the file was taken; a refusal leaves the entry as it was.
    if (it == names_.end() || !it->second.second->give_file(take)) return false;
    names_.erase(it);
    return true;
}

// What the source supplies is stored under the name, so it is asked once for a file it has; a miss
// is not remembered and is asked again. bytes and existing_path look in names_ alone and do not
// ask the source.
MemoryFiles::File MemoryFiles::find(const std::string& name) {
    const auto it = names_.find(key(name));
    if (it != names_.end()) return it->second.second;
    if (!source_) return nullptr;
    std::optional<Bytes> found = source_(name);
    if (!found) return nullptr;
    auto file = std::make_shared<FileBytes>(*found);
    names_[key(name)] = {name, file};
    return file;
}

MemoryFiles::File MemoryFiles::new_file() {
    auto file = std::make_shared<FileBytes>();
    // This entry is what makes a file hollow, so files made before the switch keep their bytes.
    if (hollow_) hollow_sizes_[file] = 0;
    return file;
}

uint64_t MemoryFiles::size_of(const File& file) const {
    if (const auto view = borrowed_.find(file); view != borrowed_.end()) return view->second.size();
    const auto hollow = hollow_sizes_.find(file);
    return hollow != hollow_sizes_.end() ? hollow->second : file->size();
}

FileHandle MemoryFiles::open(File file, bool named) {
    const FileHandle h = next_handle_++;
    open_[h] = Open{std::move(file), 0, named};
    return h;
}

// The pointer outlives the opening of other handles, as map entries do not move; closing this
// handle ends it.
MemoryFiles::Open* MemoryFiles::opened(FileHandle handle) {
    const auto it = open_.find(handle);
    return it == open_.end() ? nullptr : &it->second;
}

FileHandle MemoryFiles::file_open_read(const std::string& name) {
    last_os_error = 0;
    File file = find(name);
    if (!file) {
        fail(ENOENT);
        return 0;
    }
    return open(std::move(file), true);
}

std::string MemoryFiles::existing_path(const std::string& name) {
    const auto it = names_.find(key(name));
    return it != names_.end() ? it->second.first : name;
}

uint64_t MemoryFiles::file_size(FileHandle handle) {
    const Open* o = opened(handle);
    return o != nullptr ? size_of(o->file) : 0;
}

FileHandle MemoryFiles::file_create(const std::string& name) {
    last_os_error = 0;
    auto file = new_file();
    names_[key(name)] = {name, file};
    return open(std::move(file), true);
}

uint32_t MemoryFiles::file_read(FileHandle handle, uint32_t count, void* buffer) {
    last_os_error = 0;
    Open* o = opened(handle);
    if (o == nullptr) {
        fail(EBADF);
        return 0;
    }
    const uint64_t size = size_of(o->file);
    // The position may lie past the end after a seek, and the unsigned subtraction would wrap
    // there, hence the test first. With size 100 and position 90, a count of 32 reads 10; at
    // position 120 it reads 0, which is no error.
    const uint64_t n = o->position >= size ? 0 : std::min<uint64_t>(count, size - o->position);
    const auto view = borrowed_.find(o->file);
    if (n != 0 && view != borrowed_.end())
        std::memcpy(buffer, view->second.data() + o->position, n);
    else if (n != 0 && hollow_sizes_.contains(o->file))
        std::memset(buffer, 0, n);
    else if (n != 0 && o->file->read(o->position, buffer, n) != n) {
        fail(o->file->last_error());
        return 0;
    }
    o->position += n;
    return static_cast<uint32_t>(n);
}

uint32_t MemoryFiles::file_write(FileHandle handle, uint32_t count, const void* buffer) {
    last_os_error = 0;
    Open* o = opened(handle);
    if (o == nullptr) {
        fail(EBADF);
        return 0;
    }
    if (const auto hollow = hollow_sizes_.find(o->file); hollow != hollow_sizes_.end()) {
        // Only the length can grow: at size 100, 30 bytes written from position 40 leave it at
        // 100, and from 90 they make it 120.
        o->position += count;
        hollow->second = std::max(hollow->second, o->position);
        return count;
    }
    // Without this the write would land in the empty FileBytes while reads still showed the
    // caller's view.
    own(o->file);
    const std::size_t done = o->file->write(o->position, buffer, count);
    o->position += done;
    // A short write with an error code counts as failed and returns 0; one without returns what
    // was stored. The position has moved by the stored bytes in both cases.
    if (done < count && o->file->last_error() != 0) {
        fail(o->file->last_error());
        return 0;
    }
    return static_cast<uint32_t>(done);  // fewer than count: the disk is full
}

void MemoryFiles::file_close(FileHandle handle) { open_.erase(handle); }

uint32_t MemoryFiles::file_seek(FileHandle handle, int32_t offset, int origin) {
    last_os_error = 0;
    Open* o = opened(handle);
    if (o == nullptr) {
        fail(EBADF);
        return 0;
    }
    // Origin 0 counts from the start, 1 from the position, any other value from the end. A target
    // past the end is allowed, one before the start is refused and leaves the position alone.
    const int64_t base = origin == 0   ? 0
                         : origin == 1 ? static_cast<int64_t>(o->position)
                                       : static_cast<int64_t>(size_of(o->file));
    const int64_t to = base + offset;
    if (to < 0) {
        fail(EINVAL);
        return 0;
    }
    o->position = static_cast<uint64_t>(to);
    return static_cast<uint32_t>(to);
}

int MemoryFiles::file_delete(const std::string& name) {
    last_os_error = 0;
    if (names_.erase(key(name)) == 0) {
        fail(ENOENT);
        return 0;
    }
    return 1;
}

FileHandle MemoryFiles::file_create_private() {
    last_os_error = 0;
    // A hollow service keeps no bytes, so it has no use for the disk. When the disk cannot hold a
    // file, memory does.
    if (disk_ != nullptr && !hollow_)
        if (File on_disk = FileBytes::on_disk(*disk_, disk_directory_))
            return open(std::move(on_disk), false);
    return open(new_file(), false);
}

FileHandle MemoryFiles::file_reopen_read(FileHandle handle) {
    last_os_error = 0;
    const Open* o = opened(handle);
    if (o == nullptr) {
        fail(EBADF);
        return 0;
    }
    // The new handle starts at position 0 and shares the bytes, so what one handle writes the
    // other reads.
    return open(o->file, o->named);
}

std::string MemoryFiles::unique_name_beside(const std::string& target) {
    const std::size_t slash = target.find_last_of("/\\");
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name;
    // The counter moves on with each try, so "out\song.ork" gets "out\.melodine-0.tmp" first and
    // "out\.melodine-1.tmp" next.
    do name = dir + ".melodine-" + std::to_string(next_temp_++) + ".tmp";
    while (names_.contains(key(name)));
    return name;
}

FileHandle MemoryFiles::file_create_beside(const std::string& target, std::string& temp_path) {
    temp_path = unique_name_beside(target);
    return file_create(temp_path);
}

FileHandle MemoryFiles::file_link_beside(FileHandle handle, const std::string& target,
                                         std::string& temp_path) {
    last_os_error = 0;
    Open* o = opened(handle);
    // A file that already has a name gives 0 without an error code.
    if (o == nullptr || o->named) return 0;
    temp_path = unique_name_beside(target);
    o->named = true;
    names_[key(temp_path)] = {temp_path, o->file};
    // The caller's handle stays open beside this one, which has its own position at 0.
    return open(o->file, true);
}

// Names the file under the handle the caller already has; no second handle is opened, unlike
// file_link_beside.
int MemoryFiles::file_name_unnamed(FileHandle handle, const std::string& target, std::string& temp_path) {
    last_os_error = 0;
    Open* o = opened(handle);
    if (o == nullptr) {
        fail(EBADF);
        return 0;
    }
    temp_path = unique_name_beside(target);
    o->named = true;
    names_[key(temp_path)] = {temp_path, o->file};
    return 1;
}

std::string MemoryFiles::file_keep_aside(const std::string& target) {
    // The target keeps its name and bytes; the copy gets the new name. An empty result means there
    // was nothing to keep.
    const std::optional<Bytes> old = bytes(target);
    if (!old) return {};
    std::string name = unique_name_beside(target);
    add(name, *old);
    return name;
}

int MemoryFiles::file_rename(const std::string& from, const std::string& to) {
    last_os_error = 0;
    const auto it = names_.find(key(from));
    if (it == names_.end()) {
        fail(ENOENT);
        return 0;
    }
    // The share is taken before the entry goes, and the entry goes before the new one is set: a
    // rename that changes only letter case has the same key and would otherwise erase itself. A
    // file already at the new name is replaced.
    File file = it->second.second;
    names_.erase(it);
    names_[key(to)] = {to, std::move(file)};
    return 1;
}

}  // namespace melodine
