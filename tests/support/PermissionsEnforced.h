// Lets a test running as root see file permissions as an ordinary user does: while an instance lives,
// the calling thread's effective set lacks the capabilities that override file and folder permissions.
// Capabilities are per thread, so code under test must do its file work on this thread.
#pragma once

#include <initializer_list>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace varnis::test
{

class PermissionsEnforced
{
public:
    // `alsoDropped`: further capabilities an ordinary user lacks that the test needs gone (CAP_SYS_ADMIN
    // lets root open a terminal that another holds exclusively).
    explicit PermissionsEnforced(std::initializer_list<int> alsoDropped = {})
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (syscall(SYS_capget, &header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        for (int cap : alsoDropped)
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        m_active = syscall(SYS_capset, &header, reduced) == 0;
    }
    ~PermissionsEnforced()
    {
        if (!m_active)
            return;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        syscall(SYS_capset, &header, m_saved);
    }
    PermissionsEnforced(const PermissionsEnforced &) = delete;
    PermissionsEnforced &operator=(const PermissionsEnforced &) = delete;

private:
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};

} // namespace varnis::test
