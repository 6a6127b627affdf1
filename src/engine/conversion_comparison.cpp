#include "engine/conversion_comparison.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "engine/conversion_pass.h"

namespace railfix {

namespace {

// The circuit's output on its way to the comparison. Invariant: at most
// kChannelBytes wait in chunks_ (one write larger than that waits alone).
class Channel {
 public:
  // The producer's side: false once the comparison has stopped listening.
  bool put(const char* data, std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || waiting_ == 0 || waiting_ + n <= kChannelBytes; });
    if (stopped_) return false;
    chunks_.emplace_back(data, n);
    waiting_ += n;
    changed_.notify_all();
    return true;
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  // The comparison's side: whether the next n bytes of the circuit's output
  // are data; false at the first difference, or when it ended before.
  bool compare(const char* data, std::size_t n) {
    std::unique_lock lock(mutex_);
    while (n > 0) {
      changed_.wait(lock, [&] { return !chunks_.empty() || closed_; });
      if (chunks_.empty()) return false;
      std::string& front = chunks_.front();
      const std::size_t count = std::min(n, front.size() - offset_);
      if (std::memcmp(front.data() + offset_, data, count) != 0) return false;
      data += count;
      n -= count;
      offset_ += count;
      if (offset_ == front.size()) {
        waiting_ -= front.size();
        chunks_.pop_front();
        offset_ = 0;
        changed_.notify_all();
      }
    }
    return true;
  }
  // After the library's conversion: whether the circuit's ended there too.
  bool endsHere() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !chunks_.empty() || closed_; });
    return chunks_.empty();
  }
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> chunks_;
  std::size_t offset_ = 0;  // into the front chunk
  std::size_t waiting_ = 0;
  bool closed_ = false;
  bool stopped_ = false;
};

class ChannelWriter final : public ByteWriter {
 public:
  explicit ChannelWriter(Channel& channel) : channel_(channel) {}
  bool write(const char* data, std::size_t n) override {
    if (channel_.put(data, n)) return true;
    errno = ECANCELED;
    return false;
  }

 private:
  Channel& channel_;
};

class ComparingChannelWriter final : public ByteWriter {
 public:
  explicit ComparingChannelWriter(Channel& channel) : channel_(channel) {}
  bool write(const char* data, std::size_t n) override {
    if (channel_.compare(data, n)) return true;
    differs_ = true;
    errno = ECANCELED;
    return false;
  }
  bool differs() const { return differs_; }

 private:
  Channel& channel_;
  bool differs_ = false;
};

}  // namespace

bool conversionsEqual(ByteSource& forCircuit, ByteSource& forLibrary) {
  Channel channel;
  StreamResult circuit;
  std::thread producer([&] {
    ChannelWriter writer(channel);
    circuit = convertInOnePass(forCircuit, writer, false, nullptr);
    channel.close();
  });
  ComparingChannelWriter comparing(channel);
  const StreamResult library = convertInOnePass(forLibrary, comparing, true, nullptr);
  const bool sameEnd = !comparing.differs() && library.writeError == 0 && channel.endsHere();
  channel.stop();
  producer.join();
  return sameEnd && circuit.writeError == 0 && circuit.readError == 0 && library.readError == 0;
}

}  // namespace railfix
