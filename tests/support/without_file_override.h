#pragma once
// Tests run as root, and root reads every file whatever its permission bits.
// RunWithoutFileOverride runs a function on a thread whose effective
// capabilities lack CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH, so that a folder
// or file with mode 0 is really unreadable there. Capabilities are per
// thread on Linux: the rest of the test process keeps them.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>
#include <utility>

namespace test {

template <typename Fn>
void RunWithoutFileOverride(Fn&& fn) {
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
      __user_cap_data_struct data[2] = {};
      if (::syscall(SYS_capget, &header, data) != 0) throw std::runtime_error("capget failed");
      data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
      if (::syscall(SYS_capset, &header, data) != 0) throw std::runtime_error("capset failed");
      fn();
    } catch (...) {
      error = std::current_exception();
    }
  });
  worker.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace test
