#pragma once

#include "foundation/CopyWarning.h"
#include "foundation/Log.h"
#include "foundation/Relocatable.h"

#include <cstdint>
#include <type_traits>
#include <utility>

template <class T> struct ClsListNode
{
    T value;
    ClsListNode* next;
    ClsListNode* prev;
};

// Doubly linked list that owns its nodes. Callers walk it directly through
// head, next, prev and tail; every insertion copies the value into a new node.
template <class T> class ClsList
{
public:
    using Node = ClsListNode<T>;

    ClsList() noexcept = default;
    ClsList(const ClsList& other) { CopyFrom(other); }
    ClsList(ClsList&& other) noexcept { Swap(other); }
    ~ClsList() { Clear(); }
    ClsList& operator=(const ClsList& other)
    {
        CopyFrom(other);
        return *this;
    }
    ClsList& operator=(ClsList&& other) noexcept
    {
        ClsList taken(std::move(other));
        Swap(taken);
        return *this;
    }

    // Values are taken by value: a temporary is moved into its node, not copied.
    void Append(T value) { InsertAfter(tail, std::move(value)); }
    // After node, or in front of the head when node is null.
    void InsertAfter(Node* node, T value)
    {
        Node* added = new Node{std::move(value), node ? node->next : head, node};
        (added->next ? added->next->prev : tail) = added;
        (node ? node->next : head) = added;
        ++count;
    }
    void Prepend(T value) { InsertAfter(nullptr, std::move(value)); }
    // The head's value, removed from the list; a default value when empty.
    T PopFront()
    {
        if (!head) return T();
        T value = std::move(head->value);
        Unlink(head);
        return value;
    }
    T TakeFirst() { return PopFront(); }
    // Unlinks the first node holding value; false when there is none.
    bool Remove(const T& value)
    {
        for (Node* node = head; node; node = node->next)
            if (node->value == value)
            {
                Unlink(node);
                return true;
            }
        return false;
    }
    void Clear()
    {
        while (head)
            Unlink(head);
    }
    // Replaces the values with copies of other's, in order. Copying a list
    // onto itself leaves it as it is.
    void CopyNodes(const ClsList& other)
    {
        if (this == &other) return;
        Clear();
        for (const Node* node = other.head; node; node = node->next)
            Append(node->value);
    }
    void CopyFrom(const ClsList& other)
    {
        if (IsCopyWarned(other.count)) ClsLog::Write("Warning list copy\n");
        CopyNodes(other);
    }
    void Swap(ClsList& other) noexcept
    {
        std::swap(head, other.head);
        std::swap(tail, other.tail);
        std::swap(count, other.count);
    }

    Node* head = nullptr;
    Node* tail = nullptr;
    uint64_t count = 0;

private:
    void Unlink(Node* node)
    {
        (node->prev ? node->prev->next : head) = node->next;
        (node->next ? node->next->prev : tail) = node->prev;
        --count;
        delete node;
    }
};

// Nodes never point back into the list object.
template <class T> struct ClsRelocatable<ClsList<T>> : std::true_type
{
};
