#pragma once
// New files are never written through. Each is written to a fresh hidden file in the folder of
// its name and renamed over that name only once it was written and closed completely, so an
// earlier file under the name stays whole until then, and stays as it was when the new one
// fails. A link in the name's place is replaced, never followed; an existing regular file
// keeps its permissions (mode, owner and group where the system allows, and its access ACL);
// a folder, FIFO, socket or device there is refused before anything is opened, so nothing
// blocks. Every step is taken in the held folder of the name, and only the very file or link
// that was looked at is ever replaced: anything else found under the name when the new file
// takes it goes back at once, and the new file is refused.
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "platform/held_folder.h"

// The hidden temporary files are named with this prefix; listings leave such names out.
constexpr std::string_view NEW_FILE_TEMPORARY_PREFIX = ".nvnew-";
bool is_new_file_temporary(std::string_view host_name);

struct new_file {
    int fd = -1;                // the temporary file, open for writing
    held_folder_ptr folder;     // the folder of the name
    std::string name;           // the name within the folder
    std::string temporary;      // its hidden name within the folder, when it has one
    bool unnamed = false;       // it has no name at all until it is put in place
    bool name_taken = false;    // a file or link stands under the name
    bool replaces_file = false; // a regular file stands under the name: its permissions are kept
    // The file or link under the name, the only one the new file may replace, held open (with
    // O_PATH) until then.
    int taken_fd = -1;
    bool taken_readable = false; // it is held open for reading
    dev_t taken_device = 0;
    ino_t taken_inode = 0;
    mode_t mode = 0; // its permission bits: those of the replaced file, or 0666 less the umask
    uid_t owner = 0;
    gid_t group = 0;
    std::string access_acl;  // the replaced file's access ACL as the system stores it; empty: none
    int temporary_slot = -1; // where its hidden name is kept for removal on the way out
};

// Prepares name in a held folder for writing. 0, or an errno value: EISDIR for a folder in the
// name's place, EEXIST for a FIFO, socket or device there, EACCES for a regular file that may
// not be written, the reason a replaced file's ACL cannot be read, or whatever creating the
// temporary file failed with. known_free: the caller has just seen that nothing at all stands
// under the name, so it is not looked at now (should something take it meanwhile, it is looked
// at when the new file is put in place, and replaced only if it could have been from the start).
int new_file_begin(const held_folder_ptr& folder, const std::string& name, new_file& file,
                   bool known_free = false);
// The same in the host folder of that path, held first.
int new_file_begin(const std::string& folder, const std::string& name, new_file& file,
                   bool known_free = false);
// The same for a host path, split at its last '/' (a bare name lies in the working folder).
int new_file_begin_path(const std::string& path, new_file& file);
// Closes the temporary file and puts it in place under the name. 0, or the errno value of what
// failed: EISDIR or EEXIST when what stands under the name by then is not what was looked at (a
// folder, FIFO, socket or device, another file) and may not be replaced: it is left under its
// name (see new_file_name_refused). The temporary file is gone afterwards either way, and on
// failure the name is as it was.
int new_file_finish(new_file& file);
// True when the last new file this thread tried to put in place (new_file_finish, or the close
// of its stream) was refused its name because of what stood there by then.
bool new_file_name_refused();
// Closes and removes the temporary file; the name is left as it was.
void new_file_discard(new_file& file);

// A new file's stream gathers its writes in a buffer of this size, written out when it is full
// and at the close, so a file of a few kilobytes takes one write.
constexpr size_t NEW_FILE_BUFFER = size_t(64) * 1024;

// A stdio stream over a prepared new file, buffered as above. A write that fills the buffer
// fails when writing the buffer out fails; every pending byte stays pending then, and seeking
// back into them and writing the same bytes again writes them all again at the same offset.
// Position queries are answered without asking the system. Its close (close_stream of
// stream_pool.h, or fclose) writes what is pending and finishes the file (EOF with errno set
// when writing, closing or renaming failed); after mark_new_file_failed it discards the file
// instead, and writes go nowhere. on_finished runs once the file is in place, on the thread
// that closes it. The stream may be used, marked, flushed and closed on any thread, one thread
// at a time. Takes the file over; null (and the file discarded) when no stream can be made.
FILE* new_file_stream(new_file& file, std::function<void()> on_finished);
// A stream over a new file for name in a held folder, begun as new_file_begin begins it, whose
// file is left alone when it needs no writing: when the name holds a regular file that the new
// file would replace (of one link, readable, in a folder that may be written), the new bytes
// stay in the stream's buffer, and should they be exactly the bytes of that file when the
// stream is closed, that file stays in place with only its modification time set to now.
// Nothing is created, linked, exchanged or removed then, and on_finished does not run (the
// folder did not change); the close succeeds as for a file put in place. The temporary file is
// made as soon as the bytes outgrow the buffer, or are flushed and found to differ. Null with
// error set as new_file_begin sets it (ENOMEM when no stream can be made).
FILE* new_file_open_stream(const held_folder_ptr& folder, const std::string& name, bool known_free,
                           std::function<void()> on_finished, int& error);
// Writes out what the stream holds: a new file's pending bytes (nothing for one marked failed),
// or for any other stream what fflush writes. 0, or EOF with errno set, the bytes still
// pending, so that calling it again tries them again.
int new_file_flush(FILE* stream);
// The stream's file is not to be put in place: closing the stream will discard it. Streams
// that are not new-file streams are left alone.
void mark_new_file_failed(FILE* stream);
bool new_file_marked_failed(FILE* stream);
// Discards the files of every new-file stream this thread opened and nobody has closed, and
// closes the streams (after an operation was abandoned half-way, for example for want of
// memory). Streams of other threads are left to them.
void discard_open_new_files();

// A write past the file size limit fails with EFBIG instead of ending the process.
void ignore_file_size_signal();

// Nothing of a new file is left behind when the program ends while writing one: at exit(), and
// at every signal that ends the program, the hidden names of temporary files being written are
// removed, and the few steps that give a finished file its name and remove what it replaced end
// first (see ending_signals.h); then the signal ends the program as it would have. Only SIGKILL
// and a power cut can leave a hidden temporary name behind, which listings leave out.
void remove_new_file_temporaries_on_exit();

// For tests: every temporary file gets its hidden name at once, as where the system cannot make
// a file without a name.
void name_new_file_temporaries_at_once(bool at_once);
