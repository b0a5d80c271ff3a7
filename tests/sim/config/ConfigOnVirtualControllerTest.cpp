// The configuration operations over a real serial connection to the virtual controller: what the
// controller receives, in which order, and what it holds afterwards.
#include "KOVA/KOVA_Serial.h"
#include "TempDir.h"
#include "VirtualDevice.h"
#include "comm/transport/SerialCOM.h"
#include "config/ConfigFile.h"
#include "config/ConfigRead.h"
#include "config/ConfigWrite.h"
#include "config/ValueText.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace kestrova::sim {
namespace {

// Runs the configuration read, write, copy, save and load operations against a virtual controller
// over a serial connection. It compares the requests the device logged with the steps the planners
// produce, and checks the values the device then holds. Start brings up the device, opens its
// pseudo-terminal at 115200 and identifies controller 1. Each test clears the request log just
// before the operation it checks. Requests turns that log into Exchange records of object,
// sub-index, type and value. Their defaulted equality and stream output let gtest compare and
// print whole sequences.
struct Exchange {
    int object;
    int subIndex;
    bool isFloat;
    double value;

    bool operator==(const Exchange&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Exchange& e) {
    return out << e.object << "/" << e.subIndex << (e.isFloat ? " F " : " I ") << e.value;
}

class ConfigOnVirtualControllerTest : public ::testing::Test {
protected:
    // Defaults to a single controller, id 1 of model 112. m_controller talks to id 1 even when
    // more controllers are configured.
    void Start(std::vector<ControllerConfig> controllers = {{1, 112}}) {
        SimConfig config;
        config.controllers = std::move(controllers);
        std::string error;
        m_device = VirtualDevice::Start(config, &error);
        ASSERT_NE(m_device, nullptr) << error;
        m_port = std::make_unique<CSerialCOM>(m_device->SlavePath(), 115200);
        ASSERT_TRUE(m_port->Open());
        m_port->SetTimeouts(100, 100, 0);
        m_controller = Connect(1);
        ASSERT_TRUE(m_controller->Identify());
    }

    std::unique_ptr<CKOVA_Serial> Connect(int deviceId) {
        return std::make_unique<CKOVA_Serial>(*m_port, "pts", deviceId, 200);
    }

    // What reached the controller, as the requests carried it.
    std::vector<Exchange> Requests(bool writes, int deviceId = 1) const {
        // Keeps only requests of the asked direction and device id, in the order the device
        // received them. Each value is decoded by the command's type code as a float or a 32-bit
        // integer.
        std::vector<Exchange> exchanges;
        for (const RequestRecord& record : m_device->Requests()) {
            if (record.IsWrite() != writes || record.deviceId != deviceId) {
                continue;
            }
            const uint8_t type = TypeCodeOf(record.request.command);
            const WireValue value = DecodeValue(type, record.request.value);
            exchanges.push_back({record.request.index, record.request.subIndex, type == kProtoFloat,
                                 type == kProtoFloat ? value.AsFloat() : value.AsInt32()});
        }
        return exchanges;
    }

    // Formats the device's value as the model shows it, with floats trimmed to the item's
    // decimals, so it can be compared with item.value text.
    std::string DeviceText(const ConfigItem& item) const {
        if (item.IsFloat()) {
            return FormatTrimmedFloat(*m_device->GetFloat(1, item.object, item.subIndex),
                                      item.decimals);
        }
        return FormatInteger(*m_device->GetInt(1, item.object, item.subIndex));
    }

    ConfigItemId Left(int object, int sub) const { return m_model.Left().Find(object, sub); }
    ConfigItemId Right(int object, int sub, ItemField field = ItemField::Whole,
                       int channel = 0) const {
        return m_model.Right().Find(object, sub, field, channel);
    }

    std::unique_ptr<VirtualDevice> m_device;
    std::unique_ptr<CSerialCOM> m_port;
    std::unique_ptr<CKOVA_Serial> m_controller;
    ConfigModel m_model;
};

// Build must read exactly what PlanTreeReads plans, first for the left tree and then for the
// right, in that order. Values are zeroed on both sides, so only object, sub-index and type are
// compared.
TEST_F(ConfigOnVirtualControllerTest, BuildShowsWhatTheControllerHolds) {
    Start();
    m_device->ClearRequests();
    const ConfigReadSummary summary = BuildConfiguration(m_model, m_controller.get(), "Orbis");
    EXPECT_EQ(summary.failed, 0);

    std::vector<Exchange> planned;
    for (const ConfigTree* tree : {&m_model.Left(), &m_model.Right()}) {
        for (const ConfigReadStep& step : PlanTreeReads(*tree, false)) {
            planned.push_back({step.object, step.subIndex, step.isFloat, 0.0});
        }
    }
    std::vector<Exchange> reads = Requests(false);
    for (Exchange& read : reads) {
        read.value = 0.0;
    }
    EXPECT_EQ(reads, planned);
    EXPECT_EQ(summary.reads, static_cast<int>(planned.size()));

    // Every number and read-only text item must show the device's value in the same format.
    for (const ConfigTree* tree : {&m_model.Left(), &m_model.Right()}) {
        for (const ConfigItem& item : tree->Items()) {
            if (item.kind == ConfigItemKind::Number || item.kind == ConfigItemKind::ReadOnlyText) {
                EXPECT_EQ(item.value, DeviceText(item)) << item.text << " " << item.subIndex;
            }
        }
    }
    EXPECT_EQ(m_model.Left().Item(Left(12, 0)).value, "1M");
    EXPECT_EQ(m_model.Left().Item(Left(13, 1)).value, "115200");
}

TEST_F(ConfigOnVirtualControllerTest, WriteSendsThePlannedValuesInOrder) {
    Start();
    BuildConfiguration(m_model, m_controller.get(), "Orbis");
    ConfigTree& left = m_model.Left();
    ConfigTree& right = m_model.Right();
    // ' 12abc' is written as 12 and 'letters' is not written at all. '1e3' becomes 1000 in the
    // float item 153/1 but 1 in the integer item 144/1, as the device checks below show.
    left.SetValueText(Left(14, 0), " 12abc");
    left.SetValueText(Left(142, 1), "letters");
    left.SetValueText(Left(153, 1), "1e3");
    left.SetValueText(Left(144, 1), "1e3");
    left.SetChoice(Left(12, 0), 3);
    right.SetValueText(Right(56, 5), "-42");
    // Channels 1 and 3 are checked, so the mask 61/0 is expected as 5, which is 1 + 4.
    for (int channel = 1; channel <= 4; ++channel) {
        right.SetChecked(Right(61, 0, ItemField::MaskBit, channel), channel % 2 == 1);
    }
    right.SetChoice(Right(202, 1, ItemField::MappingHigh), 1);
    right.SetChoice(Right(202, 1, ItemField::MappingLow), 3);

    // The plan is taken before the write. The written requests must match it exactly and in order,
    // each value in its integer or float form.
    std::vector<Exchange> planned;
    for (const ConfigWriteStep& step : PlanConfigurationWrite(m_model)) {
        planned.push_back(
            {step.object, step.subIndex, step.isFloat, step.isFloat ? step.real : step.integer});
    }
    m_device->ClearRequests();
    const ConfigWriteResult result = WriteConfiguration(m_model, m_controller.get());
    ASSERT_EQ(result.status, ConfigWriteStatus::Written);
    EXPECT_EQ(result.failedWrites, 0);
    EXPECT_EQ(Requests(true), planned);

    EXPECT_EQ(m_device->GetInt(1, 14, 0), 12);
    EXPECT_EQ(m_device->GetFloat(1, 153, 1), 1000.0f);
    EXPECT_EQ(m_device->GetInt(1, 144, 1), 1);
    EXPECT_EQ(m_device->GetInt(1, 12, 0), 250);
    EXPECT_EQ(m_device->GetInt(1, 56, 5), -42);
    EXPECT_EQ(m_device->GetInt(1, 61, 0), 5);
    EXPECT_EQ(m_device->GetInt(1, 202, 1), 259);
    for (const Exchange& write : planned) {
        EXPECT_FALSE(write.object == 142 && write.subIndex == 1) << "letters are not written";
    }
    // The refresh shows the controller's own value again.
    EXPECT_EQ(left.Item(Left(142, 1)).value, FormatInteger(*m_device->GetInt(1, 142, 1)));
    // After the write the items show the values the controller stored, so ' 12abc' reads back as
    // 12 and 1e3 as 1000.0.
    EXPECT_EQ(left.Item(Left(14, 0)).value, "12");
    EXPECT_EQ(left.Item(Left(153, 1)).value, "1000.0");
}

// With no pulse inputs the model has no pulse-input calibration group. The write still ends with
// 76/0 and then 77/0 written as 0, which clears the 3 the device held.
TEST_F(ConfigOnVirtualControllerTest, MasksAreWrittenEvenWithoutPulseInputs) {
    Start();
    ControllerIdentity identity = m_controller->Identity();
    identity.pulseInputs = 0;
    m_controller->SetIdentity(identity);
    ASSERT_TRUE(m_device->SetInt(1, 76, 0, 3));
    BuildConfiguration(m_model, m_controller.get(), "Orbis");
    EXPECT_EQ(m_model.Right().FindCalibrationGroup(kPulseInputCalibrationFlag + 1), kNoItem);
    m_device->ClearRequests();
    WriteConfiguration(m_model, m_controller.get());
    const std::vector<Exchange> writes = Requests(true);
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[writes.size() - 2], (Exchange{76, 0, false, 0.0}));
    EXPECT_EQ(writes.back(), (Exchange{77, 0, false, 0.0}));
    EXPECT_EQ(m_device->GetInt(1, 76, 0), 0);
}

// CopyMotor1ToMotor2 changes only the model. The write then sends motor 1's values for motor 2, so
// every object in MotorCopyOrder ends up equal on both motors.
TEST_F(ConfigOnVirtualControllerTest, CopiedMotorSettingsReachMotor2OnWrite) {
    Start();
    ASSERT_TRUE(m_device->SetFloat(1, 151, 1, 2.5f));
    ASSERT_TRUE(m_device->SetFloat(1, 151, 2, 1.0f));
    ASSERT_TRUE(m_device->SetInt(1, 167, 1, 3));
    ASSERT_TRUE(m_device->SetInt(1, 167, 2, 0));
    ASSERT_TRUE(m_device->SetInt(1, 141, 1, -2000));
    BuildConfiguration(m_model, m_controller.get(), "Orbis");
    ASSERT_TRUE(m_model.CopyMotor1ToMotor2());
    EXPECT_EQ(m_device->GetFloat(1, 151, 2), 1.0f) << "copying alone sends nothing";

    WriteConfiguration(m_model, m_controller.get());
    EXPECT_EQ(m_device->GetFloat(1, 151, 2), 2.5f);
    EXPECT_EQ(m_device->GetInt(1, 167, 2), 3);
    EXPECT_EQ(m_device->GetInt(1, 141, 2), -2000);
    for (int object : MotorCopyOrder()) {
        if (FindObjectByIndex(object)->IsFloat()) {
            EXPECT_EQ(m_device->GetFloat(1, object, 2), m_device->GetFloat(1, object, 1)) << object;
        } else {
            EXPECT_EQ(m_device->GetInt(1, object, 2), m_device->GetInt(1, object, 1)) << object;
        }
    }
}

// The model was built from controller 1, so writing it through controller 2 is refused with
// OtherController before any request is sent.
TEST_F(ConfigOnVirtualControllerTest, AnotherControllerOnTheSamePortIsNotWritten) {
    Start({{1, 112}, {2, 112}});
    BuildConfiguration(m_model, m_controller.get(), "Orbis");
    std::unique_ptr<CKOVA_Serial> other = Connect(2);
    ASSERT_TRUE(other->Identify());
    m_device->ClearRequests();
    EXPECT_EQ(WriteConfiguration(m_model, other.get()).status, ConfigWriteStatus::OtherController);
    EXPECT_TRUE(m_device->Requests().empty());
}

// Save reads the controller into a text file of CRLF lines. Each line gives type, object and
// sub-index, then the value padded, then a tab before the name. Load writes the file's values back
// after the device's own values were changed.
TEST_F(ConfigOnVirtualControllerTest, SavedFileLoadsBackIntoTheController) {
    Start();
    test::TempDir directory;
    const std::string path = (directory / "motion_controller.cfg").string();
    ASSERT_TRUE(m_device->SetInt(1, 56, 1, 4711));
    ASSERT_TRUE(m_device->SetFloat(1, 86, 0, 0.125f));
    ASSERT_TRUE(m_device->SetInt(1, 172, 2, 1));
    const ConfigSaveResult saved = SaveConfigurationFile(path, *m_controller);
    ASSERT_TRUE(saved.saved) << saved.error;
    EXPECT_EQ(saved.failedReads, 0);
    const std::string text = test::TempDir::ReadFile(path);
    EXPECT_NE(text.find("\r\nI, 56, 1 = 4711       \t# user_value\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nF, 86, 0 = 0.125      \t# wheel_radius\r\n"), std::string::npos);

    ASSERT_TRUE(m_device->SetInt(1, 56, 1, 0));
    ASSERT_TRUE(m_device->SetFloat(1, 86, 0, 9.0f));
    ASSERT_TRUE(m_device->SetInt(1, 172, 2, 0));
    m_device->ClearRequests();
    const ConfigLoadResult loaded = LoadConfigurationFile(path, *m_controller);
    ASSERT_TRUE(loaded.opened);
    EXPECT_EQ(loaded.failedWrites, 0);
    EXPECT_EQ(m_device->GetInt(1, 56, 1), 4711);
    EXPECT_EQ(m_device->GetFloat(1, 86, 0), 0.125f);
    EXPECT_EQ(m_device->GetInt(1, 172, 2), 1);
    // Every write the load sent went to a writable object.
    for (const Exchange& write : Requests(true)) {
        EXPECT_TRUE(FindObjectByIndex(write.object)->IsWritable()) << write.object;
    }
}

} // namespace
} // namespace kestrova::sim
