// Each test runs in a home folder of its own with the media layer started,
// and pumps the UI loop to receive what was posted.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "QDR/Message.h"
#include "QDR/Station.h"
#include "qelcore/String.h"

namespace zqtest {

class ZqTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static zereviz::UTF16String U16(const std::filesystem::path& p) { return zereviz::utility::UTF8to16(p.string()); }
    static void Touch(const std::filesystem::path& p, const std::string& bytes = "x");

    std::filesystem::path mHome;
};

// Records the IDs of the messages that reach a station, with a copy of each.
class Recorder : public QDR::Listener {
public:
    explicit Recorder(QDR::StationID station) : mStation(std::move(station))
    {
        QDR::StationUtils::AddListener(mStation, this);
    }
    ~Recorder() override { QDR::StationUtils::RemoveListener(mStation, this); }
    void HandleMessage(const QDR::Message& message) override { mMessages.emplace_back(message.Clone()); }

    std::vector<uint32_t> IDs() const
    {
        std::vector<uint32_t> ids;
        for (const auto& m : mMessages)
            ids.push_back(m->GetMessageID());
        return ids;
    }

    QDR::StationID mStation;
    std::vector<QDR::MessagePtr> mMessages;
};

} // namespace zqtest
