/*
 * Watches logind's sleep signal and takes delay inhibitors, both through sd-bus. SleepWatch
 * connects, registers its match and then hands the bus descriptor to an EventThread; from there
 * Process dispatches messages to OnSignal, which calls the callback. InhibitSleep shares no state
 * with the watch: it makes its call on the caller's thread and returns an object that owns the
 * resulting descriptor.
 */
#include "platform/devices/host/logind.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/core/errno_error.h"
#include "platform/core/last_error.h"
#include "platform/devices/host/event_thread.h"

namespace hestora::devices::host {

// The signal match and the thread both keep a raw pointer to this object, so it lives on the heap
// at a fixed address.
struct SleepWatch::Impl {
  std::function<void(bool)> onSleep;
  sd_bus* bus = nullptr;
  sd_bus_slot* match = nullptr;
  std::unique_ptr<EventThread> thread;

  // The thread uses the bus and must end first. This also cleans up after a constructor that threw
  // halfway, since the unref calls accept null.
  ~Impl() {
    thread.reset();
    sd_bus_slot_unref(match);
    sd_bus_flush_close_unref(bus);
  }

  static int OnSignal(sd_bus_message* message, void* data, sd_bus_error*) {
    // sd-bus stores a "b" value in an int; a bool here would be overwritten past its end. A
    // message that cannot be read is dropped.
    int sleeping = 0;
    if (sd_bus_message_read(message, "b", &sleeping) >= 0) static_cast<Impl*>(data)->onSleep(sleeping != 0);
    return 0;
  }

  // Handles what has come in; the time to the bus's next deadline.
  int Process() {
    int rc = 0;
    // One call handles at most one message, and messages already queued inside sd-bus do not make
    // the descriptor readable again, so the queue is drained until 0.
    while ((rc = sd_bus_process(bus, nullptr)) > 0) {
    }
    if (rc < 0) return -1;
    std::uint64_t usec = 0;
    if (sd_bus_get_timeout(bus, &usec) < 0 || usec == UINT64_MAX) return -1;
    return static_cast<int>(std::min<std::uint64_t>(usec / 1000, 60'000));
  }
};

namespace {

// sd-bus returns negative errno values, hence the sign change before strerror.
[[noreturn]] void Fail(const char* what, int rc) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(-rc));
}

}  // namespace

SleepWatch::SleepWatch(std::function<void(bool sleeping)> onSleep) : m_impl(std::make_unique<Impl>()) {
  m_impl->onSleep = std::move(onSleep);
  int rc = sd_bus_open_system(&m_impl->bus);
  if (rc < 0) Fail("the system bus cannot be reached", rc);
  // Only logind's own signal counts: the bus checks the sender's name.
  rc = sd_bus_match_signal(m_impl->bus, &m_impl->match, "org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", "PrepareForSleep", &Impl::OnSignal, m_impl.get());
  if (rc < 0) Fail("logind's PrepareForSleep signal cannot be watched", rc);
  // Started last: the thread may call Process at once, which needs the callback, bus and match in
  // place.
  Impl* impl = m_impl.get();
  m_impl->thread = std::make_unique<EventThread>(
      sd_bus_get_fd(m_impl->bus), [impl] { return impl->Process(); }, 0);
}

SleepWatch::~SleepWatch() = default;

namespace {

constexpr std::uint64_t kInhibitCallTimeoutUs = 1'000'000;

// logind keeps the sleep back while this descriptor is open.
class InhibitorFd : public platform::SleepDelay {
 public:
  explicit InhibitorFd(int fd) : m_fd(fd) {}
  ~InhibitorFd() override { close(m_fd); }

 private:
  int m_fd;
};

}  // namespace

// Each step runs only if rc is still non-negative, so success and failure share one cleanup path,
// where pointers that were not reached are null.
std::unique_ptr<platform::SleepDelay> InhibitSleep(const char* who, const char* why, std::uint32_t& error) {
  sd_bus* bus = nullptr;
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  int fd = -1;
  int rc = sd_bus_open_system(&bus);
  if (rc >= 0)
    rc = sd_bus_message_new_method_call(bus, &call, "org.freedesktop.login1", "/org/freedesktop/login1",
                                        "org.freedesktop.login1.Manager", "Inhibit");
  if (rc >= 0) rc = sd_bus_message_append(call, "ssss", "sleep", who, why, "delay");
  if (rc >= 0) rc = sd_bus_call(bus, call, kInhibitCallTimeoutUs, nullptr, &reply);
  // Borrowed from the reply, so it is duplicated before the unref below closes it. The copy is
  // numbered 3 or higher, clear of the standard streams, and close-on-exec, so a started program
  // cannot keep holding the sleep back.
  int received = -1;
  if (rc >= 0) rc = sd_bus_message_read(reply, "h", &received);
  // The reply owns the descriptor it carries.
  if (rc >= 0 && (fd = fcntl(received, F_DUPFD_CLOEXEC, 3)) < 0) rc = -errno;
  sd_bus_message_unref(reply);
  sd_bus_message_unref(call);
  sd_bus_flush_close_unref(bus);
  if (rc < 0) {
    error = platform::SystemErrorFromErrno(-rc);
    return nullptr;
  }
  error = platform::ERROR_SUCCESS;
  return std::make_unique<InhibitorFd>(fd);
}

}  // namespace hestora::devices::host
