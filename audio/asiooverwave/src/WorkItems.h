// The eight device steps the engine hands to its worker (or, for the
// fills, runs at once on the streaming thread). Each holds its device, so
// a device lives as long as a step that may still touch it.
#pragma once

#include <memory>
#include <vector>

#include "WaveEngine.h"

namespace asiooverwave {

// A time-out marks the device failed; the host is asked to reset when the
// device had already moved more than 10 buffers.
template <class Device>
class DeviceWorkItem : public WorkItem {
public:
    explicit DeviceWorkItem(std::shared_ptr<Device> device) : mDevice(std::move(device)) {}
    bool OnTimeout() override
    {
        mDevice->SetFailed();
        return mDevice->MovedBuffers() > 10;
    }
    bool RunsInline() override { return false; }

protected:
    std::shared_ptr<Device> mDevice;
};

template <class Device>
class WorkItemInit final : public DeviceWorkItem<Device> {
public:
    WorkItemInit(std::shared_ptr<Device> d, int32_t identifier) : DeviceWorkItem<Device>(std::move(d)), mId(identifier)
    {
    }
    bool Run() override { return this->mDevice->Init(mId); }

private:
    int32_t mId;
};

template <class Device>
class WorkItemOpen final : public DeviceWorkItem<Device> {
public:
    WorkItemOpen(std::shared_ptr<Device> d, int32_t rate, int32_t type, int32_t channels, int32_t frames)
        : DeviceWorkItem<Device>(std::move(d)), mRate(rate), mType(type), mChannels(channels), mFrames(frames)
    {
    }
    bool Run() override { return this->mDevice->Open(mRate, mType, mChannels, mFrames); }

private:
    int32_t mRate, mType, mChannels, mFrames;
};

template <class Device>
class WorkItemActivate final : public DeviceWorkItem<Device> {
public:
    WorkItemActivate(std::shared_ptr<Device> d, bool activate, bool wait)
        : DeviceWorkItem<Device>(std::move(d)), mActivate(activate), mWait(wait)
    {
    }
    bool Run() override { return mActivate ? this->mDevice->Activate() : this->mDevice->Deactivate(mWait); }

private:
    bool mActivate, mWait;
};

// Fills run at once; they borrow the engine's list of halves.
template <class Device>
class WorkItemFill final : public DeviceWorkItem<Device> {
public:
    WorkItemFill(std::shared_ptr<Device> d, const std::vector<Half>& halves)
        : DeviceWorkItem<Device>(std::move(d)), mHalves(halves)
    {
    }
    bool Run() override { return this->mDevice->Fill(mHalves); }
    bool RunsInline() override { return true; }

private:
    const std::vector<Half>& mHalves;
};

using WorkItemInitInput = WorkItemInit<InputWaveDevice>;
using WorkItemOpenInput = WorkItemOpen<InputWaveDevice>;
using WorkItemActivateInput = WorkItemActivate<InputWaveDevice>;
using WorkItemFillInput = WorkItemFill<InputWaveDevice>;
using WorkItemInitOutput = WorkItemInit<OutputWaveDevice>;
using WorkItemOpenOutput = WorkItemOpen<OutputWaveDevice>;
using WorkItemActivateOutput = WorkItemActivate<OutputWaveDevice>;
using WorkItemFillOutput = WorkItemFill<OutputWaveDevice>;

} // namespace asiooverwave
