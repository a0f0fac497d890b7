// Typed messages from one broadcaster to its listeners. Either side may go
// first: each forgets the other when it is destroyed.
#pragma once

#include <algorithm>
#include <vector>

namespace zeph::messaging {

template <class M>
class Broadcaster;

template <class M>
class Listener {
public:
    Listener() = default;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    virtual ~Listener()
    {
        for (Broadcaster<M>* b : std::vector<Broadcaster<M>*>(mBroadcasters))
            b->RemoveListener(this);
    }
    virtual void ListenToMessage(const M& message) = 0;

private:
    friend class Broadcaster<M>;
    std::vector<Broadcaster<M>*> mBroadcasters;
};

template <class M>
class Broadcaster {
public:
    Broadcaster() = default;
    Broadcaster(const Broadcaster&) = delete;
    Broadcaster& operator=(const Broadcaster&) = delete;
    ~Broadcaster()
    {
        for (Listener<M>* l : std::vector<Listener<M>*>(mListeners))
            RemoveListener(l);
    }

    // A listener added twice hears each message once.
    void AddListener(Listener<M>* listener)
    {
        if (listener == nullptr || HasListener(listener))
            return;
        mListeners.push_back(listener);
        listener->mBroadcasters.push_back(this);
    }
    void RemoveListener(Listener<M>* listener)
    {
        if (listener == nullptr || !HasListener(listener))
            return;
        std::erase(mListeners, listener);
        std::erase(listener->mBroadcasters, this);
    }
    bool HasListener(const Listener<M>* listener) const
    {
        return std::find(mListeners.begin(), mListeners.end(), listener) != mListeners.end();
    }
    // In the order the listeners were added; one removed by an earlier
    // listener hears nothing more.
    void BroadcastMessage(const M& message)
    {
        for (Listener<M>* l : std::vector<Listener<M>*>(mListeners))
            if (HasListener(l))
                l->ListenToMessage(message);
    }

private:
    std::vector<Listener<M>*> mListeners;
};

} // namespace zeph::messaging
