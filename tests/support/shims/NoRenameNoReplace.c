/* Preloaded into a helper program: a file system whose rename cannot refuse to replace, as many
   network mounts are. renameat2 with any flag fails with EINVAL; a plain rename still works. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>

typedef int (*RenameAt2Call) (int, const char*, int, const char*, unsigned int);

int renameat2 (int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    if (flags != 0)
    {
        errno = EINVAL;
        return -1;
    }

    RenameAt2Call real = (RenameAt2Call) dlsym (RTLD_NEXT, "renameat2");

    if (real == 0)
    {
        errno = ENOSYS;
        return -1;
    }

    return real (fromFolder, from, toFolder, to, flags);
}
