#pragma once
// A fresh main window over the built-in table, shown and active offscreen;
// the table is put back afterwards.
#include "QuorvelCode.h"
#include "WindData.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

class WindowFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        ResetWindData();
        window = std::make_unique<TForm1>();
        Form1 = window.get();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        window.reset();
        Form1 = nullptr;
        ResetWindData();
    }

    std::unique_ptr<TForm1> window;
};
