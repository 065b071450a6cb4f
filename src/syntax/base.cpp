/*
 * Compares texts, grows byte buffers and manages arena memory. A Buf owns one heap block and moves
 * its bytes when it grows, whereas an Arena chains blocks that stay put until it is destroyed or
 * assigned over, so pointers into it survive growth and adoption. The array functions at the end
 * build on that, copying elements as raw bytes.
 */
#include "base.hpp"

namespace vortelle::syntax {

bool Text::operator==(const char* s) const {
  // Most comparisons are of a word with a keyword it is not, and differ in
  // the first byte: no call to strlen or memcmp for those.
  if (size == 0) return s[0] == 0;
  if (data[0] != s[0]) return false;
  size_t n = std::strlen(s);
  return n == size && std::memcmp(data, s, n) == 0;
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

// Doubles from a minimum of 64, or fits exactly when that is too little: 60 bytes held in 64 with
// 100 more gives 128, then 160. A throwing allocation leaves the buffer unchanged.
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

struct Arena::Block {
  Block* next;
  size_t size;
};

// Nodes are themselves arena memory, so freeing the blocks frees them too.
struct Arena::Owned {
  void* memory;
  Owned* next;
};

Arena::~Arena() { free_all(); }

// Leaves next_ and left_ stale, so the arena must be refilled by take() or go away afterwards.
void Arena::free_all() {
  // The list of owned memory lives in the blocks: free what it names first.
  for (Owned* o = owned_; o; o = o->next) ::operator delete(o->memory);
  owned_ = nullptr;
  while (blocks_) {
    Block* next = blocks_->next;
    ::operator delete(blocks_);
    blocks_ = next;
  }
}

void Arena::forget() {
  blocks_ = nullptr;
  owned_ = nullptr;
  next_ = nullptr;
  left_ = 0;
}

// Overwrites without freeing, so this arena must hold no blocks by now.
void Arena::take(Arena& other) {
  blocks_ = other.blocks_;
  owned_ = other.owned_;
  next_ = other.next_;
  left_ = other.left_;
  other.forget();
}

Arena& Arena::operator=(Arena&& other) noexcept {
  if (this != &other) {
    free_all();
    take(other);
  }
  return *this;
}

// Takes over `p`, which must come from ::operator new, even when recording it throws.
void Arena::own(void* p) {
  if (p == nullptr) return;
  Owned* o;
  try {
    o = static_cast<Owned*>(allocate(sizeof(Owned)));
  } catch (...) {
    ::operator delete(p);
    throw;
  }
  o->memory = p;
  o->next = owned_;
  owned_ = o;
}

void Arena::refill(size_t n) {
  // Blocks double up to 64 KiB; a bigger request gets a block of its own.
  size_t size = blocks_ ? blocks_->size * 2 : 1024;
  if (size > 65536) size = 65536;
  // After a 1024-byte block, a request for 5000 raises 2048 to 5000.
  if (size < n) size = n;
  auto* block = static_cast<Block*>(::operator new(sizeof(Block) + size));
  block->size = size;
  block->next = blocks_;
  blocks_ = block;
  next_ = reinterpret_cast<unsigned char*>(block + 1);
  left_ = size;
}

void* Arena::zeroed(size_t n) {
  void* p = allocate(n);
  std::memset(p, 0, n);
  return p;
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
    take(other);
    // With no blocks there are no owned nodes either, so nothing is lost.
    return;
  }
  // Other's blocks go behind our current one, which keeps its free room.
  Block* last = other.blocks_;
  while (last->next) last = last->next;
  // Ours A, B and theirs X, Y become A, X, Y, B: A must stay first because next_ and left_
  // describe its free room.
  last->next = blocks_->next;
  blocks_->next = other.blocks_;
  if (other.owned_) {
    Owned* tail = other.owned_;
    while (tail->next) tail = tail->next;
    tail->next = owned_;
    owned_ = other.owned_;
  }
  other.forget();
}

// The outgrown array stays in the arena, so `elem` may point into it.
void grow_append(Arena& arena, void*& data, uint32_t& size, uint32_t& cap, const void* elem, size_t n) {
  if (size == cap) {
    uint32_t new_cap = cap < 4 ? 4 : cap * 2;
    void* grown = arena.allocate(n * new_cap);
    if (size != 0) std::memcpy(grown, data, n * size);
    data = grown;
    cap = new_cap;
  }
  std::memcpy(static_cast<unsigned char*>(data) + n * size++, elem, n);
}

void grow_insert(Arena& arena, void*& data, uint32_t& size, uint32_t& cap, size_t at, const void* elem, size_t n) {
  VT_ASSERT(at <= size);
  // Appending only makes room. Inserting x at 1 in a, b, c gives a, b, c, x; then b and c shift
  // over the spare x, and x goes into slot 1.
  grow_append(arena, data, size, cap, elem, n);
  auto* bytes = static_cast<unsigned char*>(data);
  std::memmove(bytes + n * (at + 1), bytes + n * at, n * (size - 1 - at));
  std::memcpy(bytes + n * at, elem, n);
}

}  // namespace vortelle::syntax
