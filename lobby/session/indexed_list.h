#pragma once
// A list kept in the order of arrival whose elements are found, added and
// removed by their exact name in constant time. A busy server sends tens of
// thousands of names (channel members, users, room members); a plain vector
// walked or shifted on every line made the handlers quadratic.
//
// Removal leaves a hole that iteration skips; the holes are squeezed out once
// they outnumber the elements, or before positional access (operator[]), so
// the cost stays constant per name on average.
//
// The elements live in a ChunkedList and the names in GrowingMaps: a list that
// grows by a server's login burst never moves or rehashes everything it holds
// at once, as a vector or std::unordered_map crossing a power of two would
// (hundreds of milliseconds on one line at 262,144 users).
//
// With `ByKey`, the names are also kept by their name key (NormalizeName), in
// order of arrival, for the lookups that match free text.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "lobby/session/chunked_list.h"
#include "lobby/session/growing_map.h"
#include "lobby/session/lobby_helpers.h"

namespace palvestrine {

// Exact names by their name key, each key's names in order of arrival.
class NameKeyIndex {
 public:
  // A name already there is not added twice.
  void Add(const std::string& name) {
    std::vector<std::string>& names = byKey_[NormalizeName(name)];
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  void Remove(const std::string& name) {
    const std::string key = NormalizeName(name);
    std::vector<std::string>* names = byKey_.Find(key);
    if (!names) return;
    const auto found = std::find(names->begin(), names->end(), name);
    if (found != names->end()) names->erase(found);
    if (names->empty()) byKey_.Erase(key);
  }
  // The names whose key is `key` (already a name key).
  const std::vector<std::string>& NamesWithKey(const std::string& key) const {
    static const std::vector<std::string> none;
    const std::vector<std::string>* names = byKey_.Find(key);
    return names ? *names : none;
  }
  void clear() { byKey_.clear(); }

 private:
  GrowingMap<std::string, std::vector<std::string>> byKey_;
};

inline const std::string& IndexedListKey(const std::string& name) { return name; }
template <class T>
const std::string& IndexedListKey(const T& element) {
  return element.name;
}

template <class T, bool ByKey = false>
class IndexedList {
 public:
  IndexedList() = default;
  IndexedList(std::initializer_list<T> elements) { assign(elements.begin(), elements.end()); }
  IndexedList& operator=(std::initializer_list<T> elements) {
    clear();
    assign(elements.begin(), elements.end());
    return *this;
  }

  template <class Slots, class Elem>
  class Iter {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = Elem*;
    using reference = Elem&;
    Iter() = default;
    Iter(Slots* slots, size_t at) : slots_(slots), at_(at) { Skip(); }
    reference operator*() const { return (*slots_)[at_].value; }
    pointer operator->() const { return &(*slots_)[at_].value; }
    Iter& operator++() {
      ++at_;
      Skip();
      return *this;
    }
    Iter operator++(int) {
      Iter old = *this;
      ++*this;
      return old;
    }
    bool operator==(const Iter& other) const { return at_ == other.at_; }
    bool operator!=(const Iter& other) const { return at_ != other.at_; }

   private:
    void Skip() {
      while (at_ < slots_->size() && !(*slots_)[at_].alive) ++at_;
    }
    Slots* slots_ = nullptr;
    size_t at_ = 0;
  };

 private:
  struct Slot {
    T value;
    bool alive = true;
  };

 public:
  using iterator = Iter<ChunkedList<Slot>, T>;
  using const_iterator = Iter<const ChunkedList<Slot>, const T>;
  using value_type = T;

  iterator begin() { return iterator(&slots_, 0); }
  iterator end() { return iterator(&slots_, slots_.size()); }
  const_iterator begin() const { return const_iterator(&slots_, 0); }
  const_iterator end() const { return const_iterator(&slots_, slots_.size()); }

  size_t size() const { return index_.size(); }
  bool empty() const { return index_.empty(); }

  T* Find(const std::string& name) {
    const size_t at = Position(name);
    return at == kNone ? nullptr : &slots_[at].value;
  }
  const T* Find(const std::string& name) const {
    const size_t at = Position(name);
    return at == kNone ? nullptr : &slots_[at].value;
  }
  bool Contains(const std::string& name) const { return Position(name) != kNone; }

  // Appends the element; one of the same name is replaced in place instead.
  T& push_back(T element) {
    if (const size_t* at = index_.Find(IndexedListKey(element))) return slots_[*at].value = std::move(element);
    index_.Emplace(IndexedListKey(element), slots_.size());
    if constexpr (ByKey) keys_.Add(IndexedListKey(element));
    slots_.push_back(Slot{std::move(element), true});
    return slots_.back().value;
  }

  // False when no element has that name.
  bool Erase(const std::string& name) {
    const size_t at = Position(name);
    if (at == kNone) return false;
    Slot& slot = slots_[at];
    if constexpr (ByKey) keys_.Remove(name);
    index_.Erase(name);
    slot.alive = false;
    slot.value = T();
    if (slots_.size() - index_.size() > index_.size()) Compact();
    return true;
  }

  void clear() {
    slots_.clear();
    index_.clear();
    keys_.clear();
  }

  // The names whose name key is `key`, in order of arrival (ByKey only).
  const std::vector<std::string>& NamesWithKey(const std::string& key) const {
    static_assert(ByKey, "the list keeps no name keys");
    return keys_.NamesWithKey(key);
  }

  // Positional access squeezes the holes out first.
  T& operator[](size_t position) {
    Compact();
    return slots_[position].value;
  }
  const T& operator[](size_t position) const {
    Compact();
    return slots_[position].value;
  }
  T& back() {
    Compact();
    return slots_.back().value;
  }

  iterator erase(iterator at) {
    iterator next = at;
    ++next;
    const std::string name = IndexedListKey(*at);
    if (!Erase(name) || slots_.size() != index_.size()) return next;
    return begin();  // squeezed: the old positions are gone
  }

  std::vector<T> ToVector() const { return std::vector<T>(begin(), end()); }
  bool operator==(const std::vector<T>& other) const {
    return size() == other.size() && std::equal(begin(), end(), other.begin());
  }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // The slot of that name. An element renamed through a reference leaves a
  // stale entry: a hit that names another element rebuilds the index.
  size_t Position(const std::string& name) const {
    const size_t* at = index_.Find(name);
    if (!at) return kNone;
    const Slot& slot = slots_[*at];
    if (slot.alive && IndexedListKey(slot.value) == name) return *at;
    Reindex();
    at = index_.Find(name);
    return at ? *at : kNone;
  }
  void Reindex() const {
    index_.clear();
    keys_.clear();
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (!slots_[i].alive) continue;
      index_[IndexedListKey(slots_[i].value)] = i;
      if constexpr (ByKey) keys_.Add(IndexedListKey(slots_[i].value));
    }
  }

  template <class It>
  void assign(It first, It last) {
    for (; first != last; ++first) push_back(*first);
  }
  void Compact() const {
    if (slots_.size() == index_.size()) return;
    size_t out = 0;
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (!slots_[i].alive) continue;
      if (out != i) slots_[out] = std::move(slots_[i]);
      index_[IndexedListKey(slots_[out].value)] = out;
      ++out;
    }
    slots_.Shrink(out);
  }

  mutable ChunkedList<Slot> slots_;
  mutable GrowingMap<std::string, size_t> index_;
  mutable NameKeyIndex keys_;  // empty unless ByKey
};

}  // namespace palvestrine
