#include "basic_condition.h"

namespace basic {

// _released is only touched under _m. _queued changes only while the gate is
// closed, and begin_wait registers under the gate alone: taking _m there too
// would take gate then _m, while notify and end_wait hold _m and wait on the
// gate, and the two could deadlock. The gate keeps new waiters out while a
// batch of notified waiters leaves.

condition::condition(std::uint64_t spin) : _m(spin), _gate(1, spin), _waiter(0, spin) {}

void condition::begin_wait()
{
    _gate.wait();
    _queued += 1;
    _gate.release();
}

std::uint64_t condition::queued() const { return _queued.load(); }

std::uint64_t condition::released() const
{
    _m.lock();
    const std::uint64_t n = _released;
    _m.unlock();
    return n;
}

void condition::notify_one()
{
    _m.lock();
    if (_queued > 0) {
        _released += 1;
        if (_released == 1)
            _gate.wait();
        _queued -= 1;
        _m.unlock();
        _waiter.release();
    } else {
        _m.unlock();
    }
}

void condition::notify_all()
{
    _m.lock();
    if (_queued > 0) {
        _released += 1;
        if (_released == 1)
            _gate.wait();
        const std::uint64_t n = _queued.exchange(0);
        _released += n - 1;
        _m.unlock();
        for (std::uint64_t i = 0; i < n; ++i)
            _waiter.release();
    } else {
        _m.unlock();
    }
}

void condition::end_wait(bool signaled)
{
    _m.lock();
    if (_released > 0) {
        if (!signaled && _queued > 0) {
            // Timed out without being part of the leaving batch.
            _queued -= 1;
            _m.unlock();
            return;
        }
        if (!signaled) {
            // A picked waiter that timed out still owns a posted unit. It
            // takes it while it still counts in the batch: once the batch
            // ends the gate opens, and a new waiter could take the unit.
            _m.unlock();
            _waiter.wait();
            _m.lock();
        }
        _released -= 1;
        const bool last = _released == 0;
        _m.unlock();
        if (last)
            _gate.release();
        return;
    }
    _gate.wait();
    BASIC_ASSURE(_queued != 0);
    _queued -= 1;
    _m.unlock();
    _gate.release();
}

fast_condition::fast_condition(std::uint64_t spin) : _m(spin), _gate(1, spin), _waiter(0, spin) {}

void fast_condition::begin_wait()
{
    _gate.wait();
    _queued += 1;
    _gate.release();
}

void fast_condition::notify_one()
{
    _m.lock();
    if (_queued > 0) {
        _released += 1;
        if (_released == 1)
            _gate.wait();
        _queued -= 1;
        _m.unlock();
        _waiter.release();
    } else {
        _m.unlock();
    }
}

void fast_condition::notify_all()
{
    _m.lock();
    if (_queued > 0) {
        _released += 1;
        if (_released == 1)
            _gate.wait();
        const std::uint64_t n = _queued.exchange(0);
        _released += n - 1;
        _m.unlock();
        for (std::uint64_t i = 0; i < n; ++i)
            _waiter.release();
    } else {
        _m.unlock();
    }
}

void fast_condition::end_wait()
{
    _m.lock();
    BASIC_ASSURE(_released != 0);
    _released -= 1;
    bool last = _released == 0;
    _m.unlock();
    if (last)
        _gate.release();
}

} // namespace basic
