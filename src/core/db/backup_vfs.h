#pragma once
// The two file system layers of a backup copy. SQLite reads and writes a database one page at a
// time, a system call per page; for a copy of a whole table file that is most of the cost.
//
// The reading layer, for the connection the copy is read from, lies over SQLite's default layer
// and passes everything to it (locks, the WAL and its shared memory included), except that reads
// of the database file fetch a large block at once and serve the following pages from it. The
// block is forgotten at every lock change of the file and of the WAL (read transactions begin and
// end there), so it serves pages only inside the read transaction that fetched it, while no other
// connection can change them in the file.
//
// The writing layer, for the temporary file of the copy: a file that one connection of this
// process writes alone, start to end, and that nobody reads before it is finished and renamed. It
// gathers the pages into large blocks, which a thread of its own writes while SQLite goes on
// copying, starting the kernel writing each to disk; another thread syncs the file every few
// megabytes meanwhile, so that the disk works alongside the copy (a disk with a cache of its own
// writes only when told to sync). The file is synced once more when the connection closes it, and
// only that sync, after every write and every sync before it succeeded, makes the copy good. It takes no locks (the
// file has a fresh name of its own and the connection must run in exclusive locking mode) and has no shared memory, so
// a copy in WAL format keeps its WAL index in the connection's memory. Files SQLite opens beside the copy other than
// its WAL (temporary files) go to the default layer.
//
// Neither layer opens or closes a descriptor of the table file being copied: the reading layer
// only asks SQLite's own file object to read more at once.
#include <sqlite3.h>

namespace vrx::db {

// The layers' names for sqlite3_open_v2, registered on first use; nullptr when SQLite refused to
// register them.
const char* backupReadVfsName();
const char* backupWriteVfsName();

// Makes closing the copy's main file (opened through the writing layer by `db`) write out what is
// still gathered, sync the file and report the outcome into `closeErrno`: 0 when everything reached
// the disk, else the errno of the failed write, sync or close. Without this the file is closed as
// thrown away (the copy failed): nothing more is written. False when `db`'s main file is not one
// of the writing layer's.
[[nodiscard]] bool syncCopyOnClose(sqlite3* db, int* closeErrno);

}  // namespace vrx::db
