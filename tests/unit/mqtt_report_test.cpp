// SPDX-FileCopyrightText: 2026 The RX47 monitor developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The MQTT address and topics as a user writes them on the command line: what is read, what is
// refused and why, and topic levels made safe from a host or folder name.
#include <gtest/gtest.h>

#include "monitor/mqtt_report.h"

namespace rx47 {
namespace {

TEST(MqttAddress, ReadsHostPortUserAndTlsAndRefusesWhatItCannotUse) {
    std::string error;
    auto e = parseMqttUrl("mqtt://localhost", error);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->host, "localhost");
    EXPECT_EQ(e->port, 1883);
    EXPECT_FALSE(e->tls);
    e = parseMqttUrl("mqtts://home@broker.lan:8884/", error);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->tls);
    EXPECT_EQ(e->user, "home");
    EXPECT_EQ(e->host, "broker.lan");
    EXPECT_EQ(e->port, 8884);
    e = parseMqttUrl("mqtts://[::1]", error);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->host, "::1");
    EXPECT_EQ(e->port, 8883);

    for (const char* bad :
         {"http://host", "mqtt://", "mqtt://user:secret@host", "mqtt://host:0", "mqtt://host:65536",
          "mqtt://host:", "mqtt://host:12x", "mqtt://host/path", "mqtt://@host", "mqtt://[::1", "mqtt://host?x=1"}) {
        error.clear();
        EXPECT_FALSE(parseMqttUrl(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    parseMqttUrl("mqtt://user:secret@host", error);
    EXPECT_NE(error.find("--mqtt-password-file"), std::string::npos);
}

TEST(MqttTopics, PrefixesAreSafeAndTheDeviceIdIsStable) {
    EXPECT_EQ(defaultTopicPrefix("lab-pc", "/home/ann/rx47 east"), "rx47/lab-pc/rx47 east");
    EXPECT_EQ(defaultTopicPrefix("a+b", "/x/#one/"), "rx47/a_b/_one");
    EXPECT_EQ(defaultTopicPrefix("", "/"), "rx47/_/_");
    EXPECT_EQ(topicPrefixProblem("rx47/lab"), "");
    for (const char* bad : {"", "rx47/#", "a/+/b", "$SYS/x", "/rx47", "rx47/", "a//b"})
        EXPECT_NE(topicPrefixProblem(bad), "") << bad;

    const std::string id = mqttDeviceId("lab-pc", "/home/ann/rx47");
    EXPECT_EQ(id, mqttDeviceId("lab-pc", "/home/ann/rx47/"));
    EXPECT_NE(id, mqttDeviceId("lab-pc", "/home/ann/rx47-b"));
    EXPECT_NE(id, mqttDeviceId("other", "/home/ann/rx47"));
    EXPECT_EQ(id.size(), 21u);
    EXPECT_EQ(id.find_first_not_of("rx47_0123456789abcdef"), std::string::npos);
}

}  // namespace
}  // namespace rx47
