// Names parameterized test cases after the `Name` member of their parameter.
#pragma once

#include <gtest/gtest.h>

#include <string>

struct CaseName {
    template <typename T>
    std::string operator()(const ::testing::TestParamInfo<T>& param) const {
        return param.param.Name;
    }
};
