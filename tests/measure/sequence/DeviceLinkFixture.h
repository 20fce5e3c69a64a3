// Shared set-up of the device link tests: a private device/sysfs root, a fake window and the station.
#pragma once

#include "measure/link/CommandChannel.h"
#include "measure/sequence/DeviceLink.h"
#include "measure/sequence/Station.h"
#include "sim/Simulator.h"
#include "support/FakeView.h"
#include "support/Wait.h"

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace varnis::test
{

inline long countOf(const std::vector<std::string> &commands, const std::string &command)
{
    return std::count(commands.begin(), commands.end(), command);
}

class DeviceLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        qputenv("VARNIS_DEV_DIR", (m_root.path() + QStringLiteral("/dev")).toLocal8Bit());
        qputenv("VARNIS_SYS_DIR", (m_root.path() + QStringLiteral("/sys")).toLocal8Bit());
    }

    // Names a simulator as USB serial device ttyUSB<k>; returns its COM number.
    int attach(const sim::Simulator &sim, int k, const std::string &product, const std::string &serial,
               const std::string &vendor = "0403")
    {
        return sim::addFixtureDevice(m_root.path().toStdString(), k, sim.slavePath(), product, serial,
                                     vendor);
    }

    // Simulators live in the fixture and go after the station, so the port closes before its peer.
    sim::Simulator &addSim(sim::SimConfig config = {})
    {
        m_sims.push_back(std::make_unique<sim::Simulator>(std::move(config)));
        return *m_sims.back();
    }

    Station &station()
    {
        if (!m_station) {
            m_station = std::make_unique<Station>(view);
            allowHeldUpHost(m_station->channel);
            m_station->link().setReconnectWaitMs(200);
        }
        return *m_station;
    }
    DeviceLink &link() { return station().link(); }

    void TearDown() override
    {
        m_station.reset();
        m_sims.clear();
    }

    FakeView view;
    QTemporaryDir m_root;

private:
    std::vector<std::unique_ptr<sim::Simulator>> m_sims;
    std::unique_ptr<Station> m_station;
};

} // namespace varnis::test
