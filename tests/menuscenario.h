// A fixture for the tests of the main menu: a program started on a fresh
// BBS directory, whose main menu each test runs on a script of keys.
#pragma once

#include "app/mainmenu.h"
#include "lib/screen/libcore.h"
#include "tests/scenario.h"

#include <initializer_list>
#include <vector>

class MenuScenario : public Scenario {
protected:
    explicit MenuScenario(int users)
        : users_(users)
    {
    }

    void SetUp() override
    {
        Scenario::SetUp();
        restart();
    }

    // A fresh program on a fresh directory; a run of the menu that waits for
    // a key leaves its menus behind, so every run that follows another starts
    // here.
    void restart()
    {
        reset_program();
        make_bbs(users_);
        start();
    }

    // Runs the menu with the keys; the run ends either by itself (its result
    // and status) or when it waits for a key the script does not hold (then
    // the screen is as the operator sees it).
    struct Run {
        bool waiting = false;
        int result = 0;
        std::int16_t status = 0;
    };
    static Run run_menu(std::initializer_list<KeyCode> keys)
    {
        headless_push_keys(keys);
        Run r;
        try {
            r.result = app_main_menu();
            r.status = lib_status;
        } catch (const HeadlessKeysExhausted&) {
            r.waiting = true;
        }
        return r;
    }

    // A fresh program with the Config pull-down open (Other, Config) and the
    // keys typed in it, waiting for the next key.
    void open_config_with(const std::vector<KeyCode>& keys)
    {
        restart();
        headless_push_keys({'O', 'C'});
        for (KeyCode k : keys)
            headless_push_key(k);
        ASSERT_TRUE(run_menu({}).waiting);
    }

private:
    int users_;
};
