/* Preloaded into a helper program: a file system without hard links (FAT, some network mounts).
   Every new link is refused with EPERM. */
#define _GNU_SOURCE
#include <errno.h>
#include <unistd.h>

int link (const char* existing, const char* newName)
{
    (void) existing;
    (void) newName;
    errno = EPERM;
    return -1;
}

int linkat (int existingFolder, const char* existing, int newFolder, const char* newName, int flags)
{
    (void) existingFolder;
    (void) existing;
    (void) newFolder;
    (void) newName;
    (void) flags;
    errno = EPERM;
    return -1;
}
