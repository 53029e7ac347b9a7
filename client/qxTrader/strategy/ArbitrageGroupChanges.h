#pragma once
// The groups whose run-view rows are out of date, and whether a WM_ARBITRAGE_GROUP_CHANGED is
// on its way for them. One message stands for every change until the run view takes them, so
// that many running groups, each changing with every leg quote, wake the UI thread about once
// a frame rather than once a change.

#include <mutex>
#include <utility>
#include <vector>

class CArbitrageGroupChanges {
  public:
    // Group threads, once per change not yet seen: true when the caller is to post.
    bool Add(int groupID) {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Changed.push_back(groupID);
        return !std::exchange(m_bPosted, true);
    }
    // The post did not go out: the next change posts.
    void PostFailed() {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bPosted = false;
    }
    // Run view (UI thread), before it reads the groups: the groups changed since the last take,
    // into `out` (emptied first; buffers are swapped, so a steady flow allocates nothing).
    void Take(std::vector<int>& out) {
        out.clear();
        std::lock_guard<std::mutex> lock(m_Lock);
        out.swap(m_Changed);
        m_bPosted = false;
    }

  private:
    std::mutex m_Lock;
    std::vector<int> m_Changed;  // m_Lock
    bool m_bPosted = false;      // m_Lock
};
