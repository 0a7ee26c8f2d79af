#pragma once

#include "foundation/Log.h"
#include "foundation/Relocatable.h"

#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <utility>

// Chained hash map. Buckets are made on the first insertion (8 of them) and
// doubled whenever the entries outnumber them, except while an iteration runs:
// then growth waits until the iteration reaches its end, so insertions made
// during a walk never move the nodes being walked. A map never shrinks.
//
// Keys: integers hash as their bits read unsigned; class types provide
// `uint64_t Hash() const` and `bool Equals(const K&) const` (the stored key
// decides the comparison). Values compare with `Equals` when they have it,
// otherwise with ==.
//
// No lock: a map is used by one thread at a time.
template <typename K, typename V> class ClsMap
{
public:
    struct Node
    {
        K key{};
        V value{};
        Node* prev = nullptr;
        Node* next = nullptr;
        uint64_t bucketIndex = 0;
    };

    ClsMap() = default;
    ~ClsMap() { Destroy(); }
    ClsMap(const ClsMap& other) { CopyFrom(other); }
    ClsMap(ClsMap&& other) noexcept { Swap(other); }
    ClsMap& operator=(const ClsMap& other)
    {
        CopyFrom(other);
        return *this;
    }
    ClsMap& operator=(ClsMap&& other) noexcept
    {
        Swap(other);
        return *this;
    }

    // Inserts the entry or replaces the value of an equal key. False only
    // when the bucket array cannot be made.
    [[nodiscard]] bool Insert(const K& key, const V& value);
    // The value of the key, inserted default-constructed when absent; null
    // only when the bucket array cannot be made.
    V* Slot(const K& key) { return SlotFor(key); }
    V* Slot(K&& key) { return SlotFor(std::move(key)); }
    bool Find(const K& key, Node*& node);
    bool Find(const K& key, const Node*& node) const;
    bool Contains(const K& key) const;
    // Unlinks and frees the node; never shrinks and ignores a running walk,
    // so a walker takes the next node before removing the current one.
    void RemoveNode(Node* node);

    // A walk: First starts it (deferring growth), Next at its end finishes
    // it and runs the growth that insertions made meanwhile did not do. A walk
    // abandoned halfway is finished with EndIteration.
    Node* First();
    Node* Next(Node* node);
    void EndIteration();
    // Read-only walks cannot insert, so they leave the iterating flag alone.
    const Node* First() const { return FirstNode(); }
    const Node* Next(const Node* node) const { return NextNode(node); }

    [[nodiscard]] bool Rehash(uint64_t n);
    Node* NewNode(uint64_t bucketIndex);
    void Clear();
    void CopyFrom(const ClsMap& other);
    void InsertAll(const ClsMap& other);
    bool Equals(const ClsMap& other) const;
    bool NotEquals(const ClsMap& other) const { return !Equals(other); }
    void Swap(ClsMap& other) noexcept;

    uint64_t Count() const { return count; }
    uint64_t BucketCount() const { return bucketCount; }
    bool IsIterating() const { return iterating; }
    uint64_t BucketOf(const K& key) const { return IndexOf(KeyHash(key), bucketCount); }

private:
    static constexpr uint64_t copyWarningCount = 100000000;

    template <typename Key> V* SlotFor(Key&& key);
    static uint64_t KeyHash(const K& key);
    // hash % n, without a division when n is a power of two (as growth keeps it).
    static uint64_t IndexOf(uint64_t hash, uint64_t n) { return (n & (n - 1)) == 0 ? hash & (n - 1) : hash % n; }
    static bool KeyEquals(const K& stored, const K& key);
    static bool ValueEquals(const V& a, const V& b);

    void Destroy();
    bool MakeBuckets();
    void GrowIfDue();
    Node* FindInChain(const K& key) const { return buckets ? FindInChain(key, BucketOf(key)) : nullptr; }
    Node* FindInChain(const K& key, uint64_t index) const;
    Node* LinkNode(Node* node, uint64_t bucketIndex);
    Node* FirstNode() const;
    Node* NextNode(const Node* node) const;
    Node* HeadFrom(uint64_t index) const;

    Node** buckets = nullptr;
    uint64_t bucketCount = 8;
    uint64_t count = 0;
    bool iterating = false;
};

template <typename K, typename V> uint64_t ClsMap<K, V>::KeyHash(const K& key)
{
    if constexpr (std::is_integral_v<K>)
        return static_cast<uint64_t>(static_cast<std::make_unsigned_t<K>>(key));
    else
        return key.Hash();
}

template <typename K, typename V> bool ClsMap<K, V>::KeyEquals(const K& stored, const K& key)
{
    if constexpr (std::is_integral_v<K>)
        return stored == key;
    else
        return stored.Equals(key);
}

template <typename K, typename V> bool ClsMap<K, V>::ValueEquals(const V& a, const V& b)
{
    if constexpr (requires { a.Equals(b); })
        return a.Equals(b);
    else
        return a == b;
}

template <typename K, typename V> bool ClsMap<K, V>::MakeBuckets()
{
    if (buckets)
        return true;
    buckets = static_cast<Node**>(std::calloc(bucketCount, sizeof(Node*)));
    return buckets != nullptr;
}

template <typename K, typename V>
typename ClsMap<K, V>::Node* ClsMap<K, V>::FindInChain(const K& key, uint64_t index) const
{
    if (!buckets)
        return nullptr;
    for (Node* node = buckets[index]; node; node = node->next)
        if (KeyEquals(node->key, key))
            return node;
    return nullptr;
}

template <typename K, typename V> void ClsMap<K, V>::GrowIfDue()
{
    if (count > bucketCount && !iterating)
        (void)Rehash(bucketCount * 2);
}

template <typename K, typename V> bool ClsMap<K, V>::Insert(const K& key, const V& value)
{
    V* slot = Slot(key);
    if (!slot)
        return false;
    *slot = value;
    return true;
}

template <typename K, typename V> template <typename Key> V* ClsMap<K, V>::SlotFor(Key&& key)
{
    uint64_t index = BucketOf(key);
    Node* node = FindInChain(key, index);
    if (!node)
    {
        if (!MakeBuckets())
            return nullptr;
        node = LinkNode(new Node{std::forward<Key>(key)}, index);
        GrowIfDue();
    }
    return &node->value;
}

template <typename K, typename V> bool ClsMap<K, V>::Find(const K& key, Node*& node)
{
    node = FindInChain(key);
    return node != nullptr;
}

template <typename K, typename V> bool ClsMap<K, V>::Find(const K& key, const Node*& node) const
{
    node = FindInChain(key);
    return node != nullptr;
}

template <typename K, typename V> bool ClsMap<K, V>::Contains(const K& key) const
{
    return FindInChain(key) != nullptr;
}

template <typename K, typename V> void ClsMap<K, V>::RemoveNode(Node* node)
{
    if (node->prev)
        node->prev->next = node->next;
    else
        buckets[node->bucketIndex] = node->next;
    if (node->next)
        node->next->prev = node->prev;
    delete node;
    count--;
}

template <typename K, typename V> typename ClsMap<K, V>::Node* ClsMap<K, V>::HeadFrom(uint64_t index) const
{
    for (; index < bucketCount; index++)
        if (buckets[index])
            return buckets[index];
    return nullptr;
}

template <typename K, typename V> typename ClsMap<K, V>::Node* ClsMap<K, V>::FirstNode() const
{
    if (!buckets || count == 0)
        return nullptr;
    return HeadFrom(0);
}

template <typename K, typename V> typename ClsMap<K, V>::Node* ClsMap<K, V>::NextNode(const Node* node) const
{
    return node->next ? node->next : HeadFrom(node->bucketIndex + 1);
}

template <typename K, typename V> typename ClsMap<K, V>::Node* ClsMap<K, V>::First()
{
    Node* node = FirstNode();
    if (node)
        iterating = true;
    return node;
}

template <typename K, typename V> typename ClsMap<K, V>::Node* ClsMap<K, V>::Next(Node* node)
{
    Node* next = NextNode(node);
    if (!next)
        EndIteration();
    return next;
}

template <typename K, typename V> void ClsMap<K, V>::EndIteration()
{
    iterating = false;
    GrowIfDue();
}

template <typename K, typename V> bool ClsMap<K, V>::Rehash(uint64_t n)
{
    if (iterating || n == 0)
        return false;
    if (n == bucketCount)
        return true;
    Node** fresh = static_cast<Node**>(std::calloc(n, sizeof(Node*)));
    if (!fresh)
        return false;
    for (uint64_t i = 0; buckets && i < bucketCount; i++)
    {
        Node* node = buckets[i];
        while (node)
        {
            Node* following = node->next;
            node->bucketIndex = IndexOf(KeyHash(node->key), n);
            node->prev = nullptr;
            node->next = fresh[node->bucketIndex];
            if (node->next)
                node->next->prev = node;
            fresh[node->bucketIndex] = node;
            node = following;
        }
    }
    std::free(buckets);
    buckets = fresh;
    bucketCount = n;
    return true;
}

template <typename K, typename V> typename ClsMap<K, V>::Node* ClsMap<K, V>::NewNode(uint64_t bucketIndex)
{
    if (!MakeBuckets())
        return nullptr;
    return LinkNode(new Node, bucketIndex);
}

// Puts the node at the head of its bucket; the buckets exist.
template <typename K, typename V>
typename ClsMap<K, V>::Node* ClsMap<K, V>::LinkNode(Node* node, uint64_t bucketIndex)
{
    node->bucketIndex = bucketIndex;
    node->next = buckets[bucketIndex];
    if (node->next)
        node->next->prev = node;
    buckets[bucketIndex] = node;
    count++;
    return node;
}

template <typename K, typename V> void ClsMap<K, V>::Clear()
{
    for (uint64_t i = 0; buckets && i < bucketCount; i++)
    {
        Node* node = buckets[i];
        while (node)
        {
            Node* following = node->next;
            delete node;
            node = following;
        }
        buckets[i] = nullptr;
    }
    count = 0;
}

template <typename K, typename V> void ClsMap<K, V>::Destroy()
{
    Clear();
    std::free(buckets);
    buckets = nullptr;
}

template <typename K, typename V> void ClsMap<K, V>::CopyFrom(const ClsMap& other)
{
    if (this == &other)
        return;
    if (other.count >= copyWarningCount)
        ClsLog::Write("Warning map copy\n");
    InsertAll(other);
}

template <typename K, typename V> void ClsMap<K, V>::InsertAll(const ClsMap& other)
{
    Clear();
    for (const Node* node = other.FirstNode(); node; node = other.NextNode(node))
        if (!Insert(node->key, node->value))
            return;
}

template <typename K, typename V> bool ClsMap<K, V>::Equals(const ClsMap& other) const
{
    if (count != other.count)
        return false;
    for (const Node* node = FirstNode(); node; node = NextNode(node))
    {
        const Node* match = other.FindInChain(node->key);
        if (!match || !ValueEquals(node->value, match->value))
            return false;
    }
    return true;
}

template <typename K, typename V> void ClsMap<K, V>::Swap(ClsMap& other) noexcept
{
    std::swap(buckets, other.buckets);
    std::swap(bucketCount, other.bucketCount);
    std::swap(count, other.count);
    std::swap(iterating, other.iterating);
}

// Nodes point to each other, never into the map object, so a map moves as bytes.
template <typename K, typename V> struct ClsRelocatable<ClsMap<K, V>> : std::true_type
{
};
