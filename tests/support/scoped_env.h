// Sets an environment variable for one test and puts it back after.
#pragma once

#include <cstdlib>
#include <string>

class scoped_env {
public:
    scoped_env(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string before setenv, which may invalidate the pointer
        // getenv returned; had_ tells the destructor whether to restore that value or unset the
        // variable.
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~scoped_env() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

private:
    std::string name_, old_;
    bool had_ = false;
};
