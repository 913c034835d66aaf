/*
 * A rectangle given by origin and size, zero by default, compared memberwise.
 */
#pragma once

struct CGRect {
    double x { 0 };
    double y { 0 };
    double width { 0 };
    double height { 0 };

    friend bool operator==(const CGRect&, const CGRect&) = default;
};
