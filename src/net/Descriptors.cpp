/*
 * Raises the process's soft descriptor limit within its hard limit and reports the result, or 0
 * when the limit cannot be read.
 */
#include "net/Descriptors.h"

#include <spdlog/spdlog.h>

#include <sys/resource.h>

#include <algorithm>

namespace net {

size_t RaiseOpenFileLimit(size_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        rlimit raised = limit;
        // With 4096 wanted, a soft limit of 1024 and a hard one of 2048, this asks for 2048.
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min<rlim_t>(wanted, limit.rlim_max);
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    // No limit at all counts as exactly `wanted`, so no warning follows.
    const size_t now = limit.rlim_cur == RLIM_INFINITY ? wanted : static_cast<size_t>(limit.rlim_cur);
    if (now < wanted)
        spdlog::warn("net: {} descriptors wanted, the limit allows {} (ulimit -n)", wanted, now);
    return now;
}

}  // namespace net
