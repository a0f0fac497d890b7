// Steps the on-screen window tests share: the host started as its main
// starts it with the GTK view, the WAV exporter found, GLib's loop run.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "Plugins.h"
#include "Startup.h"
#include "qelui/gtk/Testing.h"
#include "qelui/gtk/View.h"
#include "qelcore/String.h"
#include "writerhost/ExporterModule.h"

namespace qvthost_test {

// The GTK view, the libraries and the plug-ins of the home's folder, in
// the host's own order; `startup` lives in the caller so it stops last.
inline void StartHostWithView(std::optional<qvthost::Startup>& startup, std::ostringstream& report)
{
    std::string why;
    ASSERT_EQ(qelui::view::Start(qelui::view::ViewKind::Gtk, false, &why), qelui::view::ViewKind::Gtk) << why;
    qvthost::UsePluginFolder(qvthost::ChoosePluginFolder(std::nullopt));
    startup.emplace(report);
    ASSERT_TRUE(startup->Start(qvthost::LibrarySteps(report))) << report.str();
    qvthost::LoadPlugins();
}

// The loaded WAV exporter; null when it is not loaded.
inline Zq::IExporterModuleRef WaveformExporter()
{
    Zq::IExporterModuleRef wavOut;
    for (const auto& module : Zq::GetExporterModuleList())
        if (module && zereviz::utility::UTF16to8(module->GetName()).find("Waveform") != std::string::npos)
            wavOut = module;
    return wavOut;
}

// Runs GLib's loop (posted calls, idle passes, events) until `done` holds;
// a watchdog, not a time limit on the test.
inline bool PumpUntil(const std::function<bool()>& done, int rounds = 60000)
{
    for (int round = 0; round < rounds; ++round) {
        qelui::gtk::testing::Flush();
        if (done())
            return true;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

} // namespace qvthost_test
