#pragma once
// A hash map that grows one bucket at a time (linear hashing): an insert that
// takes the load past one entry a bucket splits a single bucket, so no insert
// rehashes everything held at once, as std::unordered_map does when it
// crosses its bucket count (hundreds of milliseconds on one server line at
// a quarter of a million names). The buckets live in a ChunkedList, so the
// bucket table never moves whole either.
//
// Entries never move in memory: a pointer to a value stays valid until its
// entry is erased or the map cleared. Erasing leaves the buckets in place.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "lobby/session/chunked_list.h"

namespace palvestrine {

template <class K, class V, class Hash = std::hash<K>>
class GrowingMap {
 public:
  GrowingMap() = default;
  GrowingMap(const GrowingMap& other) {
    other.ForEach([this](const K& key, const V& value) { Emplace(key, value); });
  }
  GrowingMap& operator=(const GrowingMap& other) {
    if (this != &other) {
      GrowingMap copy(other);
      Swap(copy);
    }
    return *this;
  }
  GrowingMap(GrowingMap&& other) noexcept { Swap(other); }
  GrowingMap& operator=(GrowingMap&& other) noexcept {
    if (this != &other) {
      clear();
      Swap(other);
    }
    return *this;
  }
  ~GrowingMap() { clear(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  V* Find(const K& key) {
    Node* node = FindNode(key, Mix(Hash{}(key)));
    return node ? &node->value : nullptr;
  }
  const V* Find(const K& key) const { return const_cast<GrowingMap*>(this)->Find(key); }

  // Adds the entry unless the key is there; the stored value and whether it
  // was added.
  std::pair<V*, bool> Emplace(K key, V value) {
    const size_t hash = Mix(Hash{}(key));
    if (Node* node = FindNode(key, hash)) return {&node->value, false};
    return {&Add(std::move(key), std::move(value), hash)->value, true};
  }
  // The value of `key`, added as V() when absent.
  V& operator[](const K& key) {
    const size_t hash = Mix(Hash{}(key));
    if (Node* node = FindNode(key, hash)) return node->value;
    return Add(key, V(), hash)->value;
  }
  // False when the key is not there.
  bool Erase(const K& key) {
    if (buckets_.empty()) return false;
    const size_t hash = Mix(Hash{}(key));
    for (Node** link = &buckets_[Bucket(hash)]; *link; link = &(*link)->next) {
      Node* node = *link;
      if (node->hash != hash || !(node->key == key)) continue;
      *link = node->next;
      delete node;
      --size_;
      return true;
    }
    return false;
  }

  void clear() {
    for (Node*& head : buckets_) {
      while (head) delete std::exchange(head, head->next);
    }
    buckets_.clear();
    size_ = 0;
    level_ = 0;
    split_ = 0;
  }

  // Calls f(key, value) for each entry, in no particular order.
  template <class F>
  void ForEach(F f) const {
    for (const Node* head : buckets_) {
      for (const Node* node = head; node; node = node->next) f(node->key, node->value);
    }
  }

 private:
  struct Node {
    K key;
    V value;
    size_t hash;
    Node* next;
  };
  static constexpr size_t kFirstBuckets = 8;

  // Spreads the hash over its low bits, which pick the bucket: the standard
  // hash of an integer is the integer, and ids a server makes up may all
  // share their low bits.
  static size_t Mix(size_t hash) {
    uint64_t h = hash;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return static_cast<size_t>(h);
  }
  // Buckets below split_ were already split in this round.
  size_t Bucket(size_t hash) const {
    const size_t round = kFirstBuckets << level_;
    const size_t bucket = hash & (round - 1);
    return bucket < split_ ? hash & (2 * round - 1) : bucket;
  }
  Node* FindNode(const K& key, size_t hash) const {
    if (buckets_.empty()) return nullptr;
    for (Node* node = buckets_[Bucket(hash)]; node; node = node->next) {
      if (node->hash == hash && node->key == key) return node;
    }
    return nullptr;
  }
  Node* Add(K key, V value, size_t hash) {
    if (buckets_.empty()) {
      for (size_t i = 0; i < kFirstBuckets; ++i) buckets_.push_back(nullptr);
    }
    Node*& head = buckets_[Bucket(hash)];
    head = new Node{std::move(key), std::move(value), hash, head};
    Node* added = head;
    if (++size_ > buckets_.size()) Split();
    return added;
  }
  // Splits the bucket split_ in two: its entries stay or go to the new
  // bucket split_ + round by the next bit of their hash.
  void Split() {
    const size_t round = kFirstBuckets << level_;
    buckets_.push_back(nullptr);
    Node* chain = std::exchange(buckets_[split_], nullptr);
    Node** stay = &buckets_[split_];
    Node** go = &buckets_.back();
    while (chain) {
      Node* node = std::exchange(chain, chain->next);
      node->next = nullptr;
      Node**& tail = (node->hash & round) ? go : stay;
      *tail = node;
      tail = &node->next;
    }
    if (++split_ == round) {
      split_ = 0;
      ++level_;
    }
  }
  void Swap(GrowingMap& other) noexcept {
    std::swap(buckets_, other.buckets_);
    std::swap(size_, other.size_);
    std::swap(level_, other.level_);
    std::swap(split_, other.split_);
  }

  ChunkedList<Node*> buckets_;
  size_t size_ = 0;
  size_t level_ = 0;
  size_t split_ = 0;
};

}  // namespace palvestrine
