#pragma once
// A folder held by a descriptor. The steps taken in it (opening and creating its files, linking,
// exchanging and removing names, listing it, reading and setting times) are taken relative to
// the descriptor: once a folder is held, renaming it or putting a link in place of its path
// cannot send a step into another folder.
#include <atomic>
#include <memory>
#include <string>

struct held_folder {
    int fd = -1;
    // The host path it was opened by, for messages and as the key of its cached listing; the
    // steps never go through it.
    std::string path;
    // Whether a file created in it takes an access ACL from the folder's default ACL: -1 until
    // it is first asked, then 0 or 1.
    mutable std::atomic<int> gives_access_acl{-1};

    held_folder() = default;
    held_folder(const held_folder&) = delete;
    held_folder& operator=(const held_folder&) = delete;
    ~held_folder();
};
using held_folder_ptr = std::shared_ptr<const held_folder>;

// Opens a host folder ("" is the working folder), its path resolved as the system resolves any
// path, links followed. A folder whose names may not be read is held all the same, for the steps
// that only search it. Null with errno set when it is no folder or cannot be opened.
held_folder_ptr hold_host_folder(const std::string& path);

// The name in /proc through which calls that take no descriptor reach the very file a descriptor
// is open on (/proc/self/fd/N).
std::string descriptor_path(int fd);
