// The motion effect: its parameters, its two-byte sequence data and the
// interface update that keeps the scale labels in step with Uniform Scale.
#include <gtest/gtest.h>

#include <cstring>

#include "RecordingHost.h"

namespace {

using fxtest::RecordingHost;
using fxtest::TestWorld;

enum { kPosition = 1, kScale = 2, kScaleWidth = 3, kUniform = 4, kRotation = 5, kAnchor = 6, kFlicker = 7 };

class MotionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.SetUpEffect();
        params = host.Params();
    }
    uint8_t* State() { return static_cast<uint8_t*>(*host.in.sequence_data); }
    void NewSequence()
    {
        ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_SETUP), PF_Err_NONE);
        host.in.sequence_data = host.out.sequence_data;
        ASSERT_NE(fxtest::Copy(host.in.sequence_data), nullptr);
    }

    RecordingHost host{"Motion.kfx"};
    PF_ParamDef** params = nullptr;
};

// Seven parameters in order with count 8: "Scale" and a disabled "Scale
// Width", Uniform Scale on.
TEST_F(MotionTest, ParameterSetup)
{
    ASSERT_EQ(host.added.size(), 7u);
    EXPECT_EQ(host.out.num_params, 8);
    const char* names[] = {"Position", "Scale",        "Scale Width",        "Uniform Scale",
                           "Rotation", "Anchor Point", "Anti-flicker Filter"};
    const int32_t types[] = {PF_Param_POINT, PF_Param_FIX_SLIDER, PF_Param_FIX_SLIDER,  PF_Param_CHECKBOX,
                             PF_Param_ANGLE, PF_Param_POINT,      PF_Param_FLOAT_SLIDER};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_STREQ(host.added[i].name, names[i]);
        EXPECT_EQ(host.added[i].param_type, types[i]) << i;
        EXPECT_EQ(host.added[i].id, int32_t(i + 1));
    }
    EXPECT_EQ(host.added[0].u.td.x_dephault, 50 << 16);
    EXPECT_EQ(host.added[5].u.td.y_dephault, 50 << 16);
    EXPECT_EQ(host.added[1].u.fd.dephault, 100 << 16);
    EXPECT_EQ(host.added[1].u.fd.valid_max, 600 << 16);
    EXPECT_EQ(host.added[1].u.fd.slider_max, 100 << 16);
    EXPECT_EQ(host.added[1].flags, 0x40u);
    EXPECT_EQ(host.added[1].ui_flags, 0u);
    EXPECT_EQ(host.added[2].ui_flags, 0x20u);
    EXPECT_EQ(host.added[3].flags, 0x42u);
    EXPECT_EQ(host.added[3].u.bd.value, 1);
    EXPECT_STREQ(host.added[3].u.bd.label, " ");
    EXPECT_FLOAT_EQ(host.added[6].u.fs_d.valid_max, 1.0f);
    EXPECT_EQ(host.added[6].u.fs_d.precision, 2);
    float tolerance = 0;
    std::memcpy(&tolerance, &host.added[6].u.fs_d.reserved1[1], 4);
    EXPECT_FLOAT_EQ(tolerance, 0.05f);
    ASSERT_EQ(host.registeredUI.size(), 1u);
    EXPECT_EQ(host.registeredUI[0].events, 1);
}

// The interface follows Uniform Scale: a new sequence leaves the declared
// state, turning it off renames and enables, on again restores.
TEST_F(MotionTest, UniformScaleDrivesTheInterface)
{
    NewSequence();
    EXPECT_EQ(host.LiveHandles(), 2);
    EXPECT_EQ(State()[0], 1);
    State()[1] = 0; // a host that clears new handles
    ASSERT_EQ(host.Call(PF_Cmd_UPDATE_PARAMS_UI, params), PF_Err_NONE);
    EXPECT_TRUE(host.uiUpdates.empty());

    params[kUniform]->u.bd.value = 0;
    ASSERT_EQ(host.Call(PF_Cmd_UPDATE_PARAMS_UI, params), PF_Err_NONE);
    ASSERT_EQ(host.uiUpdates.size(), 2u);
    EXPECT_EQ(host.uiUpdates[0].first, 2);
    EXPECT_STREQ(host.uiUpdates[0].second.name, "Scale Height");
    EXPECT_EQ(host.uiUpdates[1].first, 3);
    EXPECT_EQ(host.uiUpdates[1].second.ui_flags & 0x20, 0u);
    EXPECT_STREQ(host.uiUpdates[1].second.name, "Scale Width");
    EXPECT_EQ(State()[0], 0);
    // The parameters the host passed are not changed in place.
    EXPECT_STREQ(params[kScale]->name, "Scale");

    // Nothing changes while the state holds.
    host.uiUpdates.clear();
    ASSERT_EQ(host.Call(PF_Cmd_UPDATE_PARAMS_UI, params), PF_Err_NONE);
    EXPECT_TRUE(host.uiUpdates.empty());

    params[kUniform]->u.bd.value = 1;
    ASSERT_EQ(host.Call(PF_Cmd_UPDATE_PARAMS_UI, params), PF_Err_NONE);
    ASSERT_EQ(host.uiUpdates.size(), 2u);
    EXPECT_STREQ(host.uiUpdates[0].second.name, "Scale");
    EXPECT_EQ(host.uiUpdates[1].second.ui_flags & 0x20, 0x20u);
    EXPECT_EQ(State()[0], 1);
    EXPECT_EQ(host.acquired, host.released);
}

// Re-set-up asks for the state again and replaces data of the wrong size by
// a fresh two-byte handle; set-down frees it.
TEST_F(MotionTest, SequenceDataThroughResetupAndSetdown)
{
    NewSequence();
    State()[1] = 0;
    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_RESETUP), PF_Err_NONE);
    EXPECT_EQ(fxtest::Copy(host.out.sequence_data), fxtest::Copy(host.in.sequence_data));
    EXPECT_EQ(State()[1], 1);
    // The refresh applies the state although it did not change.
    ASSERT_EQ(host.Call(PF_Cmd_UPDATE_PARAMS_UI, params), PF_Err_NONE);
    EXPECT_EQ(host.uiUpdates.size(), 2u);
    EXPECT_EQ(State()[1], 0);

    host.Call(PF_Cmd_SEQUENCE_SETDOWN);
    host.in.sequence_data = host.NewHandle(5);
    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_RESETUP), PF_Err_NONE);
    ASSERT_NE(fxtest::Copy(host.out.sequence_data), nullptr);
    host.in.sequence_data = host.out.sequence_data;
    EXPECT_EQ(host.in.utils->host_get_handle_size(fxtest::Copy(host.in.sequence_data)), 2u);
    EXPECT_EQ(State()[0], 1);
    EXPECT_EQ(State()[1], 1);
    EXPECT_EQ(host.LiveHandles(), 2); // global and sequence data

    ASSERT_EQ(host.Call(PF_Cmd_SEQUENCE_SETDOWN), PF_Err_NONE);
    EXPECT_EQ(host.LiveHandles(), 1);
}

// Failures: no sequence data answers 512, a failed handle 512, a missing
// suite leaves the interface and answers 0.
TEST_F(MotionTest, Failures)
{
    EXPECT_EQ(host.Call(PF_Cmd_UPDATE_PARAMS_UI, params), PF_Err_INTERNAL_STRUCT_DAMAGED);
    host.newHandleFails = true;
    EXPECT_EQ(host.Call(PF_Cmd_SEQUENCE_SETUP), PF_Err_INTERNAL_STRUCT_DAMAGED);
    host.newHandleFails = false;
    NewSequence();
    params[kUniform]->u.bd.value = 0;
    host.missingSuites.insert("PF Param Utils Suite");
    EXPECT_EQ(host.Call(PF_Cmd_UPDATE_PARAMS_UI, params), PF_Err_NONE);
    EXPECT_TRUE(host.uiUpdates.empty());
    EXPECT_EQ(State()[0], 1);
    // A host without the utility callbacks at re-set-up: no fresh data can
    // be made, which is answered, not a crash.
    auto* utils = host.in.utils;
    host.in.utils = nullptr;
    EXPECT_EQ(host.Call(PF_Cmd_SEQUENCE_RESETUP), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(host.out.sequence_data, nullptr);
    host.in.utils = utils;
}

// Render answers 0 and leaves the output as the host gave it.
TEST_F(MotionTest, RenderLeavesTheOutput)
{
    TestWorld input(16, 8, 0x11), output(16, 8, 0x5A);
    params[0]->u.ld = input.def;
    const auto before = output.bytes;
    EXPECT_EQ(host.Call(PF_Cmd_RENDER, params, &output.def), PF_Err_NONE);
    EXPECT_EQ(output.bytes, before);
    EXPECT_EQ(host.Call(PF_Cmd_USER_CHANGED_PARAM, params), PF_Err_NONE);
}

} // namespace
