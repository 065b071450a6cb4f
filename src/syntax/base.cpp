#include "base.hpp"

namespace vortelle::syntax {

bool Text::operator==(const char* s) const {
  size_t n = std::strlen(s);
  return n == size && (n == 0 || std::memcmp(data, s, n) == 0);
}

bool Text::operator==(Text o) const { return o.size == size && (size == 0 || std::memcmp(data, o.data, size) == 0); }

Buf::~Buf() { ::operator delete(data_); }

Buf::Buf(const Buf& other) {
  if (other.size_ != 0) std::memcpy(extend(other.size_), other.data_, other.size_);
}

Buf& Buf::operator=(const Buf& other) {
  if (this != &other) {
    size_ = 0;
    if (other.size_ != 0) std::memcpy(extend(other.size_), other.data_, other.size_);
  }
  return *this;
}

Buf& Buf::operator=(Buf&& other) noexcept {
  if (this != &other) {
    ::operator delete(data_);
    data_ = other.data_;
    size_ = other.size_;
    cap_ = other.cap_;
    other.data_ = nullptr;
    other.size_ = other.cap_ = 0;
  }
  return *this;
}

void Buf::grow(size_t more) {
  size_t cap = cap_ < 64 ? 64 : cap_ * 2;
  if (cap - size_ < more) cap = size_ + more;
  auto* data = static_cast<unsigned char*>(::operator new(cap));
  if (size_ != 0) std::memcpy(data, data_, size_);
  ::operator delete(data_);
  data_ = data;
  cap_ = cap;
}

void Buf::append(const void* p, size_t n) {
  if (cap_ - size_ >= n) {
    std::memcpy(data_ + size_, p, n);
    size_ += n;
    return;
  }
  // `p` may point into the old bytes: copy it before they go.
  size_t cap = cap_ < 64 ? 64 : cap_ * 2;
  if (cap - size_ < n) cap = size_ + n;
  auto* data = static_cast<unsigned char*>(::operator new(cap));
  if (size_ != 0) std::memcpy(data, data_, size_);
  std::memcpy(data + size_, p, n);
  ::operator delete(data_);
  data_ = data;
  cap_ = cap;
  size_ += n;
}

void Buf::insert(size_t at, const void* p, size_t n) {
  size_t tail = size_ - at;
  extend(n);
  std::memmove(data_ + at + n, data_ + at, tail);
  std::memcpy(data_ + at, p, n);
}

struct Arena::Block {
  Block* next;
  size_t size;
};

struct Arena::Kept {
  void* memory;
  Kept* next;
};

Arena::~Arena() { free_all(); }

void Arena::free_all() {
  // The list of kept memory lives in the blocks: free what it names first.
  for (Kept* k = kept_; k; k = k->next) ::operator delete(k->memory);
  kept_ = nullptr;
  while (blocks_) {
    Block* next = blocks_->next;
    ::operator delete(blocks_);
    blocks_ = next;
  }
}

Arena& Arena::operator=(Arena&& other) noexcept {
  if (this != &other) {
    free_all();
    blocks_ = other.blocks_;
    kept_ = other.kept_;
    next_ = other.next_;
    left_ = other.left_;
    other.blocks_ = nullptr;
    other.kept_ = nullptr;
    other.next_ = nullptr;
    other.left_ = 0;
  }
  return *this;
}

void Arena::keep(void* p) {
  if (p == nullptr) return;
  Kept* k;
  try {
    k = static_cast<Kept*>(allocate(sizeof(Kept)));
  } catch (...) {
    ::operator delete(p);
    throw;
  }
  k->memory = p;
  k->next = kept_;
  kept_ = k;
}

void Arena::refill(size_t n) {
  // Blocks double up to 64 KiB; a bigger request gets a block of its own.
  size_t size = blocks_ ? blocks_->size * 2 : 1024;
  if (size > 65536) size = 65536;
  if (size < n) size = n;
  auto* block = static_cast<Block*>(::operator new(sizeof(Block) + size));
  block->size = size;
  block->next = blocks_;
  blocks_ = block;
  next_ = reinterpret_cast<unsigned char*>(block + 1);
  left_ = size;
}

Text Arena::copy(const char* data, size_t size) {
  if (size == 0) return Text{"", 0};
  char* p = static_cast<char*>(allocate(size));
  std::memcpy(p, data, size);
  return Text{p, static_cast<uint32_t>(size)};
}

void Arena::adopt(Arena&& other) {
  if (!other.blocks_) return;
  if (!blocks_) {
    *this = static_cast<Arena&&>(other);
    return;
  }
  // Other's blocks go behind our current one, which keeps its free room.
  Block* last = other.blocks_;
  while (last->next) last = last->next;
  last->next = blocks_->next;
  blocks_->next = other.blocks_;
  if (other.kept_) {
    Kept* tail = other.kept_;
    while (tail->next) tail = tail->next;
    tail->next = kept_;
    kept_ = other.kept_;
  }
  other.blocks_ = nullptr;
  other.kept_ = nullptr;
  other.next_ = nullptr;
  other.left_ = 0;
}

}  // namespace vortelle::syntax
