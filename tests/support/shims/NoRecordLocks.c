/* Preloaded into a helper program: a file system without a lock service, as NFS is without one.
   Every record lock, taken or asked about, is refused with ENOLCK; other fcntl calls pass. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>

typedef int (*FcntlCall) (int, int, ...);

static int isRecordLockCommand (int command)
{
    return command == F_GETLK || command == F_SETLK || command == F_SETLKW
        || command == F_OFD_GETLK || command == F_OFD_SETLK || command == F_OFD_SETLKW;
}

static int refuseLocks (const char* name, int fd, int command, void* argument)
{
    if (isRecordLockCommand (command))
    {
        errno = ENOLCK;
        return -1;
    }

    FcntlCall real = (FcntlCall) dlsym (RTLD_NEXT, name);

    if (real == 0)
    {
        errno = ENOSYS;
        return -1;
    }

    return real (fd, command, argument);
}

int fcntl (int fd, int command, ...)
{
    va_list arguments;
    va_start (arguments, command);
    void* argument = va_arg (arguments, void*);
    va_end (arguments);
    return refuseLocks ("fcntl", fd, command, argument);
}

int fcntl64 (int fd, int command, ...)
{
    va_list arguments;
    va_start (arguments, command);
    void* argument = va_arg (arguments, void*);
    va_end (arguments);
    return refuseLocks ("fcntl64", fd, command, argument);
}

int flock (int fd, int operation)
{
    (void) fd;
    (void) operation;
    errno = ENOLCK;
    return -1;
}
