#pragma once
// A byte buffer that grows without clearing what it adds, for bytes read
// into it: the pieces of a netlist converted in pieces.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace railfix {

class ByteBuffer {
 public:
  char* data() { return data_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::string_view view() const { return {data_.get(), size_}; }
  // Keeps the bytes held; what it adds is left as it comes.
  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = capacity;
  }
  // At most capacity(): the bytes up to size are the ones written there.
  void setSize(std::size_t size) { size_ = size; }
  void assign(const char* from, std::size_t n) {
    reserve(n);
    if (n > 0) std::memmove(data_.get(), from, n);
    size_ = n;
  }
  void swap(ByteBuffer& other) {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace railfix
