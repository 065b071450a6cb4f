// Base: the few containers the core is built on.
//
// The core is compiled inside every user's build, so it keeps to one
// non-template growable byte buffer (`Buf`), a thin typed view over it for
// trivially copyable elements (`Vec<T>`), a bump arena whose blocks never move
// (`Arena`), and text as a pointer and a length (`Text`). Nothing here has a
// per-element destructor, so freeing a million tokens or a deep syntax tree
// is one loop over a few blocks, never a recursion.
//
// Memory comes from the global operator new, so running out throws
// std::bad_alloc, which the C ABI catches (and a test can make fail on cue).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>  // std::abort, for VT_ASSERT
#include <cstring>
#include <initializer_list>
#include <new>

// The small accessors below are inlined even when the core is built without
// optimisation: each is a load or a compare, and as a function of its own
// it would cost more to compile, and to call, than it does.
#if defined(_MSC_VER)
#define VT_INLINE __forceinline
#else
#define VT_INLINE __attribute__((always_inline))
#endif

// VT_ASSERT(cond): an invariant that the core's own code keeps and a caller
// could break (an index within its array, a cursor not past its end, a
// result read only when it holds a value). Never a check of input: bad input
// is a SyntaxError, whatever tokens come in. Compiled in only where
// VORTELLE_DEBUG_ASSERTS is defined: the CMake build, for the unit tests and
// the fuzzers. The crate's build never defines it, since a check that stops
// the program would take the compiler down with it, and at -O0 each costs.
#if !defined(VORTELLE_DEBUG_ASSERTS)
#define VT_ASSERT(cond) static_cast<void>(sizeof((cond) ? 1 : 0))
#elif defined(_MSC_VER)
#define VT_ASSERT(cond) ((cond) ? static_cast<void>(0) : std::abort())
#else
#define VT_ASSERT(cond) ((cond) ? static_cast<void>(0) : __builtin_trap())
#endif

namespace vortelle::syntax {

// A piece of text owned elsewhere: a stream's arena, a syntax tree's arena,
// or a string literal in the program.
struct Text {
  const char* data = nullptr;
  uint32_t size = 0;

  VT_INLINE bool empty() const { return size == 0; }
  VT_INLINE char operator[](size_t i) const {
    VT_ASSERT(i < size);
    return data[i];
  }
  bool operator==(const char* s) const;
  VT_INLINE bool operator!=(const char* s) const { return !(*this == s); }
  bool operator==(Text o) const;
  VT_INLINE bool operator!=(Text o) const { return !(*this == o); }
};

inline Text text_of(const char* s) { return Text{s, static_cast<uint32_t>(std::strlen(s))}; }

// A growable run of bytes.
class Buf {
 public:
  Buf() = default;
  ~Buf();
  Buf(const Buf& other);
  Buf& operator=(const Buf& other);
  Buf(Buf&& other) noexcept : data_(other.data_), size_(other.size_), cap_(other.cap_) {
    other.data_ = nullptr;
    other.size_ = other.cap_ = 0;
  }
  Buf& operator=(Buf&& other) noexcept;

  VT_INLINE unsigned char* data() { return data_; }
  VT_INLINE const unsigned char* data() const { return data_; }
  VT_INLINE size_t size() const { return size_; }
  // Room for `n` more bytes at the end; returns where they start.
  unsigned char* extend(size_t n) {
    if (cap_ - size_ < n) grow(n);
    unsigned char* p = data_ + size_;
    size_ += n;
    return p;
  }
  // Appends `n` bytes from `p`, which may point into this buffer.
  void append(const void* p, size_t n);
  VT_INLINE void shrink(size_t size) {
    VT_ASSERT(size <= size_);
    size_ = size;
  }
  void reserve(size_t cap) {
    if (cap > cap_) grow(cap - size_);
  }
  // Gives up the bytes (allocated with operator new) to the caller.
  unsigned char* release() {
    unsigned char* p = data_;
    data_ = nullptr;
    size_ = cap_ = 0;
    return p;
  }

 private:
  void grow(size_t more);
  unsigned char* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
};

// A growable array of trivially copyable values: a typed view of a Buf.
template <class T>
class Vec {
  static_assert(__is_trivially_copyable(T), "Vec holds trivially copyable values only");

 public:
  Vec() = default;

  VT_INLINE size_t size() const { return buf_.size() / sizeof(T); }
  VT_INLINE bool empty() const { return buf_.size() == 0; }
  VT_INLINE T* begin() { return reinterpret_cast<T*>(buf_.data()); }
  VT_INLINE T* end() { return begin() + size(); }
  VT_INLINE const T* begin() const { return reinterpret_cast<const T*>(buf_.data()); }
  VT_INLINE const T* end() const { return begin() + size(); }
  VT_INLINE T* data() { return begin(); }
  VT_INLINE const T* data() const { return begin(); }
  VT_INLINE T& operator[](size_t i) {
    VT_ASSERT(i < size());
    return begin()[i];
  }
  VT_INLINE const T& operator[](size_t i) const {
    VT_ASSERT(i < size());
    return begin()[i];
  }
  VT_INLINE T& back() {
    VT_ASSERT(!empty());
    return end()[-1];
  }
  VT_INLINE const T& back() const {
    VT_ASSERT(!empty());
    return end()[-1];
  }
  VT_INLINE void push_back(const T& v) { buf_.append(&v, sizeof(T)); }
  VT_INLINE void pop_back() {
    VT_ASSERT(!empty());
    buf_.shrink(buf_.size() - sizeof(T));
  }
  VT_INLINE void clear() { buf_.shrink(0); }
  // Keeps the first `n` values (`n` at most size()).
  VT_INLINE void truncate(size_t n) { buf_.shrink(n * sizeof(T)); }
  VT_INLINE void reserve(size_t n) { buf_.reserve(n * sizeof(T)); }
  // Appends `n` values from `first`, which must not point into this buffer.
  void append(const T* first, size_t n) {
    if (n != 0) std::memcpy(buf_.extend(n * sizeof(T)), first, n * sizeof(T));
  }
  // Gives up the values (allocated with operator new) to the caller.
  VT_INLINE T* release() { return reinterpret_cast<T*>(buf_.release()); }

 private:
  Buf buf_;
};

// A bump allocator for values that need no destructor. Blocks never move,
// so pointers into an arena stay valid until the arena goes; `adopt` takes
// over another arena's blocks, so that what points into them can outlive it.
class Arena {
 public:
  Arena() = default;
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  Arena(Arena&& other) noexcept { take(other); }
  Arena& operator=(Arena&& other) noexcept;

  // `n` bytes aligned for any value the core keeps.
  void* allocate(size_t n) {
    n = (n + 7) & ~size_t{7};
    if (left_ < n) refill(n);
    void* p = next_;
    next_ += n;
    left_ -= n;
    return p;
  }
  // `n` bytes, all zero.
  void* zeroed(size_t n);
  // A value of T with every byte zero: syntax tree nodes are built so that
  // this is their empty state (absent tokens, null children, empty lists).
  // Zeroing one block is much less code than a constructor per node type,
  // and inlined over zeroed() a node type costs no function of its own.
  template <class T>
  VT_INLINE T* make() {
    static_assert(__has_trivial_destructor(T) && __is_trivially_copyable(T), "arena values are plain values");
    return static_cast<T*>(zeroed(sizeof(T)));
  }
  // A node of one kind of a family (Type, Pat, ...): zeroed, with its kind
  // set, which no one changes after.
  template <class T>
  VT_INLINE T* node() {
    T* n = make<T>();
    n->kind = T::kKind;
    return n;
  }
  Text copy(const char* data, size_t size);
  void adopt(Arena&& other);
  // Takes over memory from operator new (a released Buf), freed with the arena.
  void own(void* p);

 private:
  void refill(size_t n);
  void free_all();
  // Takes other's memory, leaving other empty; this arena must hold none.
  void take(Arena& other);
  // Lets go of everything without freeing it: another arena has it now.
  void forget();
  struct Block;
  struct Owned;
  Block* blocks_ = nullptr;
  Owned* owned_ = nullptr;
  unsigned char* next_ = nullptr;
  size_t left_ = 0;
};

// The arena-grown array behind the syntax tree's lists (tree.hpp): `n` bytes
// per element, appended or inserted (at `at`, at most `size`) by copying
// them in; a full array moves to a block twice as big. One non-template
// core, so a list of any node is a couple of inline calls.
void grow_append(Arena& arena, void*& data, uint32_t& size, uint32_t& cap, const void* elem, size_t n);
void grow_insert(Arena& arena, void*& data, uint32_t& size, uint32_t& cap, size_t at, const void* elem, size_t n);

}  // namespace vortelle::syntax
