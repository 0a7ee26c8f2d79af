#pragma once

#include "foundation/CopyWarning.h"
#include "foundation/KeyedHash.h"
#include "foundation/Log.h"
#include "foundation/Relocatable.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

// Chained hash map. It starts with 8 buckets and doubles them whenever the
// entries outnumber them, except while an iteration runs: then growth waits
// until the iteration reaches its end, so insertions made during a walk never
// move the nodes being walked. A map never shrinks.
//
// The first 8 buckets are not allocated: until the map first grows (or is
// rehashed) its entries form one chain kept in walk order, bucket by bucket
// and newest first within a bucket, which is the order the bucket array gives,
// so only the allocation differs. Most maps (JSON objects above all) never
// outgrow it; lookups there step over the nodes of lower buckets.
//
// Nodes are carved from blocks that the map owns, a few nodes to a block
// (exactly as many as a reader reserves), and a removed node is kept for the
// next insertion: a parsed reply holds a million JSON members, and one
// allocation each costs time and the allocator's own bytes. Nodes never move,
// so a node or value pointer stays valid until its entry is removed. Clear
// and the destructor give every block back.
//
// Keys: integers hash as their bits read unsigned; class types provide
// `uint64_t Hash() const` and `bool Equals(const K&) const` (the stored key
// decides the comparison). Values compare with `Equals` when they have it,
// otherwise with ==.
//
// Those plain hashes keep the walk order that written JSON and lists rely on,
// but keys can be chosen to share one (texts under djb2, numbers a multiple
// of the bucket count apart), and a chain of all of them makes every lookup
// walk it. So an insertion that leaves its chain longer than maxPlainChain
// turns the map, for good, to the process's keyed hash (KeyedHash.h; class
// types may give theirs as `uint64_t KeyedHash() const`), which no key set
// chosen beforehand can make collide: its chains are then as short as chance
// makes them, and its walk order is arbitrary, as befits such a key set.
//
// No lock: a map is used by one thread at a time.
template <typename K, typename V> class ClsMap
{
public:
    struct Node
    {
        K key{};
        // The bucket index may live in the value's tail padding: a JSON
        // member's node is then 64 bytes instead of 72.
        [[no_unique_address]] V value{};
        uint32_t bucketIndex = 0;
        Node* next = nullptr;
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

    // Inserts the entry or replaces the value of an equal key. It does not
    // fail: the first buckets need no allocation, and a growth that cannot be
    // made only leaves the chains longer.
    void Insert(const K& key, const V& value);
    // The value of the key, inserted default-constructed when absent; never null.
    V* Slot(const K& key) { return SlotFor(key, KeyHash(key)); }
    V* Slot(K&& key) { return SlotFor(std::move(key), KeyHash(key)); }
    // The same for a caller that already has the key's Hash (a reader keeps
    // it with each name it has met); a keyed map hashes the key itself.
    V* Slot(K&& key, uint64_t hash)
    {
        if (keyed) hash = KeyHash(key);
        return SlotFor(std::move(key), hash);
    }
    bool Find(const K& key, Node*& node);
    bool Find(const K& key, const Node*& node) const;
    bool Contains(const K& key) const;
    // Unlinks and frees the node; never shrinks and ignores a running walk,
    // so a walker takes the next node before removing the current one. Chains
    // are short, so the node before it is found by walking its chain: a map
    // holds a million JSON members, and a back link would cost each 16 bytes
    // of heap (one allocator size class).
    void RemoveNode(Node* node);

    // A walk: First starts it (deferring growth), Next at its end finishes
    // it and runs the growth that insertions made meanwhile did not do. A walk
    // abandoned halfway is finished with EndIteration.
    Node* First();
    Node* Next(Node* node);
    void EndIteration();
    // A read-only walk defers growth too: the map may be reached for
    // insertion by another path while it runs. Its end lets the next
    // insertion grow the map.
    const Node* First() const;
    const Node* Next(const Node* node) const;

    [[nodiscard]] bool Rehash(uint64_t n);
    // When no removed node waits for reuse, the next entries up to n in all
    // share one new block: a caller that knows the final count (a reader, a
    // copy) allocates once.
    void Reserve(uint64_t n);
    Node* NewNode(uint64_t bucketIndex);
    void Clear();
    void CopyFrom(const ClsMap& other);
    void InsertAll(const ClsMap& other);
    bool Equals(const ClsMap& other) const;
    bool NotEquals(const ClsMap& other) const { return !Equals(other); }
    void Swap(ClsMap& other) noexcept;

    uint64_t Count() const { return count; }
    uint64_t BucketCount() const { return chained ? chainedBuckets : BucketArray()[0]; }
    bool IsIterating() const { return iterating; }
    uint64_t BucketOf(const K& key) const { return IndexOf(KeyHash(key), BucketCount()); }

private:
    static constexpr uint64_t chainedBuckets = 8;
    // The longest chain the plain hashes may make before the map turns keyed.
    static constexpr uint64_t maxPlainChain = 32;
    // Blocks grow with the map, up to this many nodes each.
    static constexpr uint64_t largestBlock = 512;

    // A block of nodes; the newest block, at the head of the list, holds the
    // list of free nodes of all of them (raw memory, linked through their
    // first word). The nodes of a new block are not linked one by one, which
    // would touch them all at once: the first holds the number of nodes after
    // it, tagged odd, and each node taken hands the rest on to the next.
    struct Block
    {
        Block* older;
        void* freeNodes;
    };
    static constexpr uint64_t blockHeader = (sizeof(Block) + alignof(Node) - 1) / alignof(Node) * alignof(Node);

    template <typename Key> V* SlotFor(Key&& key, uint64_t hash);
    uint64_t KeyHash(const K& key) const;
    static uint64_t PlainHash(const K& key);
    static uint64_t ProcessKeyedHash(const K& key);
    bool ChainLongerThan(const Node* head, uint64_t limit) const;
    void TurnKeyed();
    [[nodiscard]] bool Rebuild(uint64_t n);
    // hash % n, without a division when n is a power of two (as growth keeps it).
    static uint64_t IndexOf(uint64_t hash, uint64_t n) { return (n & (n - 1)) == 0 ? hash & (n - 1) : hash % n; }
    static bool KeyEquals(const K& stored, const K& key);
    static bool ValueEquals(const V& a, const V& b);

    void Destroy();
    void GrowIfDue();
    Node* FindInChain(const K& key) const { return root ? FindInChain(key, BucketOf(key)) : nullptr; }
    Node* FindInChain(const K& key, uint64_t index) const;
    // Where the bucket's nodes begin (in the one chain, the first node of a
    // bucket not below it), with the node before that in the one chain (null
    // at its head and with a bucket array). A lookup and the insertion that
    // follows it share the one walk.
    Node* BucketStart(uint64_t index, Node*& previous) const;
    Node* FindFrom(Node* start, const K& key, uint64_t index) const;
    Node* LinkBefore(Node* node, uint64_t index, Node* previous, Node* start);
    Node* LinkNode(Node* node, uint64_t bucketIndex);
    Node* FirstNode() const;
    Node* NextNode(const Node* node) const;
    Node* HeadFrom(uint64_t index) const;
    Node* Chain() const { return static_cast<Node*>(root); }
    // The bucket array's first slot holds its bucket count, the heads follow.
    uint64_t* BucketArray() const { return static_cast<uint64_t*>(root); }
    Node** Buckets() const { return reinterpret_cast<Node**>(BucketArray() + 1); }
    void* TakeNodeMemory();
    void AddBlock(uint64_t nodes);
    void ReleaseBlocks();

    // The bucket array, or while `chained` the head of the one chain. Kept to
    // 24 bytes, the size of a string, so a JSON value stays 32 bytes: the
    // bucket count lives in the bucket array (8 while chained), and a count
    // above 32 bits would need more memory than nodes can have.
    void* root = nullptr;
    Block* blocks = nullptr;
    uint32_t count = 0;
    // Set by a walk, const ones included, which change nothing else.
    mutable bool iterating = false;
    bool chained = true;
    bool keyed = false;
};

template <typename K, typename V> uint64_t ClsMap<K, V>::KeyHash(const K& key) const
{
    return keyed ? ProcessKeyedHash(key) : PlainHash(key);
}

template <typename K, typename V> uint64_t ClsMap<K, V>::PlainHash(const K& key)
{
    if constexpr (std::is_integral_v<K>)
        return static_cast<uint64_t>(static_cast<std::make_unsigned_t<K>>(key));
    else
        return key.Hash();
}

template <typename K, typename V> uint64_t ClsMap<K, V>::ProcessKeyedHash(const K& key)
{
    if constexpr (requires { key.KeyedHash(); })
        return key.KeyedHash();
    else
        return KeyedHash(PlainHash(key));
}

template <typename K, typename V> bool ClsMap<K, V>::ChainLongerThan(const Node* head, uint64_t limit) const
{
    uint64_t length = 0;
    for (const Node* node = head; node && node->bucketIndex == head->bucketIndex; node = node->next)
        if (++length > limit) return true;
    return false;
}

// Left for a later insertion into the chain while a walk runs, or when the
// new bucket array cannot be had.
template <typename K, typename V> void ClsMap<K, V>::TurnKeyed()
{
    if (iterating) return;
    keyed = true;
    if (!Rebuild(BucketCount())) keyed = false;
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

template <typename K, typename V>
typename ClsMap<K, V>::Node* ClsMap<K, V>::BucketStart(uint64_t index, Node*& previous) const
{
    previous = nullptr;
    if (!chained)
        return Buckets()[index];
    Node* node = Chain();
    for (; node && node->bucketIndex < index; node = node->next)
        previous = node;
    return node;
}

// A bucket array's chain holds only its bucket's nodes, so one test serves both forms.
template <typename K, typename V>
typename ClsMap<K, V>::Node* ClsMap<K, V>::FindFrom(Node* start, const K& key, uint64_t index) const
{
    for (Node* node = start; node && node->bucketIndex == index; node = node->next)
        if (KeyEquals(node->key, key))
            return node;
    return nullptr;
}

template <typename K, typename V>
typename ClsMap<K, V>::Node* ClsMap<K, V>::FindInChain(const K& key, uint64_t index) const
{
    Node* previous = nullptr;
    return FindFrom(BucketStart(index, previous), key, index);
}

template <typename K, typename V> void ClsMap<K, V>::GrowIfDue()
{
    if (count > BucketCount() && !iterating)
        (void)Rehash(BucketCount() * 2); // a map that cannot grow keeps its buckets and still works
}

template <typename K, typename V> void ClsMap<K, V>::Insert(const K& key, const V& value)
{
    *Slot(key) = value;
}

template <typename K, typename V> template <typename Key> V* ClsMap<K, V>::SlotFor(Key&& key, uint64_t hash)
{
    const uint64_t index = IndexOf(hash, BucketCount());
    Node* previous = nullptr;
    Node* start = BucketStart(index, previous);
    Node* node = FindFrom(start, key, index);
    if (!node)
    {
        node = LinkBefore(new (TakeNodeMemory()) Node{std::forward<Key>(key)}, index, previous, start);
        if (!keyed && ChainLongerThan(node, maxPlainChain))
            TurnKeyed();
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
    Node* previous = nullptr;
    for (Node* at = chained ? Chain() : Buckets()[node->bucketIndex]; at != node; at = at->next)
        previous = at;
    if (previous)
        previous->next = node->next;
    else if (chained)
        root = node->next;
    else
        Buckets()[node->bucketIndex] = node->next;
    node->~Node();
    *static_cast<void**>(static_cast<void*>(node)) = blocks->freeNodes;
    blocks->freeNodes = node;
    count--;
}

template <typename K, typename V> typename ClsMap<K, V>::Node* ClsMap<K, V>::HeadFrom(uint64_t index) const
{
    for (uint64_t n = BucketCount(); index < n; index++)
        if (Buckets()[index])
            return Buckets()[index];
    return nullptr;
}

template <typename K, typename V> typename ClsMap<K, V>::Node* ClsMap<K, V>::FirstNode() const
{
    if (count == 0)
        return nullptr;
    return chained ? Chain() : HeadFrom(0);
}

template <typename K, typename V> typename ClsMap<K, V>::Node* ClsMap<K, V>::NextNode(const Node* node) const
{
    return node->next || chained ? node->next : HeadFrom(node->bucketIndex + 1);
}

template <typename K, typename V> typename ClsMap<K, V>::Node* ClsMap<K, V>::First()
{
    Node* node = FirstNode();
    if (node)
        iterating = true;
    return node;
}

template <typename K, typename V> const typename ClsMap<K, V>::Node* ClsMap<K, V>::First() const
{
    const Node* node = FirstNode();
    if (node)
        iterating = true;
    return node;
}

template <typename K, typename V>
const typename ClsMap<K, V>::Node* ClsMap<K, V>::Next(const Node* node) const
{
    const Node* next = NextNode(node);
    if (!next)
        iterating = false;
    return next;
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
    if (iterating || n == 0 || n > UINT32_MAX)
        return false;
    return n == BucketCount() || Rebuild(n);
}

template <typename K, typename V> bool ClsMap<K, V>::Rebuild(uint64_t n)
{
    uint64_t* array = static_cast<uint64_t*>(std::calloc(n + 1, sizeof(Node*)));
    if (!array)
        return false;
    array[0] = n;
    Node** fresh = reinterpret_cast<Node**>(array + 1);
    // Nodes are taken in walk order, whichever form they are in.
    auto move = [&](Node* node)
    {
        while (node)
        {
            Node* following = node->next;
            node->bucketIndex = static_cast<uint32_t>(IndexOf(KeyHash(node->key), n));
            node->next = fresh[node->bucketIndex];
            fresh[node->bucketIndex] = node;
            node = following;
        }
    };
    if (chained)
        move(Chain());
    else
    {
        for (uint64_t i = 0, old = BucketCount(); i < old; i++)
            move(Buckets()[i]);
        std::free(root);
    }
    root = array;
    chained = false;
    return true;
}

template <typename K, typename V> typename ClsMap<K, V>::Node* ClsMap<K, V>::NewNode(uint64_t bucketIndex)
{
    return LinkNode(new (TakeNodeMemory()) Node, bucketIndex);
}

template <typename K, typename V> void ClsMap<K, V>::Reserve(uint64_t n)
{
    if ((!blocks || !blocks->freeNodes) && n > count)
        AddBlock(std::min<uint64_t>(n - count, UINT32_MAX));
}

// Only when no node is free: the new block's nodes are then the free list.
template <typename K, typename V> void ClsMap<K, V>::AddBlock(uint64_t nodes)
{
    auto* block = static_cast<Block*>(::operator new(blockHeader + nodes * sizeof(Node)));
    block->older = blocks;
    block->freeNodes = reinterpret_cast<char*>(block) + blockHeader;
    *static_cast<uintptr_t*>(block->freeNodes) = ((nodes - 1) << 1) | 1;
    blocks = block;
}

// A free node's memory; without one, a new block of about half as many nodes
// as the map holds, so the blocks stay few and at most a third of them unused.
template <typename K, typename V> void* ClsMap<K, V>::TakeNodeMemory()
{
    if (!blocks || !blocks->freeNodes)
        AddBlock(std::clamp<uint64_t>(count / 2, 1, largestBlock));
    void* node = blocks->freeNodes;
    const uintptr_t link = *static_cast<uintptr_t*>(node);
    if ((link & 1) == 0)
        blocks->freeNodes = reinterpret_cast<void*>(link);
    else if (link == 1)
        blocks->freeNodes = nullptr;
    else
    {
        blocks->freeNodes = static_cast<char*>(node) + sizeof(Node);
        *static_cast<uintptr_t*>(blocks->freeNodes) = link - 2;
    }
    return node;
}

template <typename K, typename V> void ClsMap<K, V>::ReleaseBlocks()
{
    while (blocks)
        ::operator delete(std::exchange(blocks, blocks->older));
}

// Puts the node at the head of its bucket: in the one chain, before the
// first node of its bucket or of a later one.
template <typename K, typename V>
typename ClsMap<K, V>::Node* ClsMap<K, V>::LinkNode(Node* node, uint64_t bucketIndex)
{
    Node* previous = nullptr;
    Node* start = BucketStart(bucketIndex, previous);
    return LinkBefore(node, bucketIndex, previous, start);
}

template <typename K, typename V>
typename ClsMap<K, V>::Node* ClsMap<K, V>::LinkBefore(Node* node, uint64_t index, Node* previous, Node* start)
{
    node->bucketIndex = static_cast<uint32_t>(index);
    node->next = start;
    count++;
    if (previous)
        previous->next = node;
    else if (chained)
        root = node;
    else
        Buckets()[index] = node;
    return node;
}

template <typename K, typename V> void ClsMap<K, V>::Clear()
{
    auto release = [](Node* node)
    {
        while (node)
        {
            Node* following = node->next;
            node->~Node();
            node = following;
        }
    };
    if (chained)
    {
        release(Chain());
        root = nullptr;
    }
    else
        for (uint64_t i = 0, n = BucketCount(); i < n; i++)
        {
            release(Buckets()[i]);
            Buckets()[i] = nullptr;
        }
    count = 0;
    ReleaseBlocks();
}

template <typename K, typename V> void ClsMap<K, V>::Destroy()
{
    Clear();
    if (!chained)
        std::free(root);
    root = nullptr;
}

template <typename K, typename V> void ClsMap<K, V>::CopyFrom(const ClsMap& other)
{
    if (this == &other)
        return;
    if (IsCopyWarned(other.count))
        ClsLog::Write("Warning map copy\n");
    InsertAll(other);
}

template <typename K, typename V> void ClsMap<K, V>::InsertAll(const ClsMap& other)
{
    Clear();
    Reserve(other.count);
    for (const Node* node = other.FirstNode(); node; node = other.NextNode(node))
        Insert(node->key, node->value);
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
    std::swap(root, other.root);
    std::swap(blocks, other.blocks);
    std::swap(count, other.count);
    std::swap(iterating, other.iterating);
    std::swap(chained, other.chained);
    std::swap(keyed, other.keyed);
}

// Nodes point to each other, never into the map object, so a map moves as bytes.
template <typename K, typename V> struct ClsRelocatable<ClsMap<K, V>> : std::true_type
{
};
