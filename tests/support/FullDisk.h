#pragma once
// A disk that fills up: while the object lives, no file of this process grows
// past `bytes` (writes beyond fail with EFBIG instead of ending the process).
// Works for root too, where permission bits stop nothing.
#include <QtGlobal>
#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ok = getrlimit(RLIMIT_FSIZE, &previous) == 0;
        rlimit small = previous;
        small.rlim_cur = bytes;
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ok = ok && setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool ok = false;

private:
    rlimit previous{};
    void (*oldHandler)(int) = nullptr;
};
#endif
