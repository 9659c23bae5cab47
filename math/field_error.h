#ifndef LOBESCOPE_MATH_FIELD_ERROR_H
#define LOBESCOPE_MATH_FIELD_ERROR_H

#include <string>

// What is wrong with one value a front end gave the core, as data: which field, the value, and
// what the field accepts. The front ends word it in their own terms (an option and its text on
// the command line, a keyword in Python); the core never formats a message for a person beyond
// the accepted range.
struct fieldError {
    enum class kind {
        unknown,     // no such field (a parameter the model does not declare, a model name)
        outOfRange,  // outside [lowest, highest] (accepted states the range)
        notInteger,  // an integer field given a fractional value
        clamped,     // inside its box, but the model's clamps would change it (a bound that
                     // depends on another parameter): changedTo holds what they would make it
        givenTwice,  // the same parameter named twice (by name and by an alias, say)
        choice,      // a word outside its list (accepted lists them, '|'-separated)
        conflict,    // fields that do not go together (detail says which)
        file,        // a file that cannot be read or is not valid (detail is the reader's line)
    };
    kind what = kind::unknown;
    std::string field;   // the field's declared name ("incident", "alpha", "channel")
    std::string owner;   // the model whose parameter it is ("ggx"), or empty
    std::string value;   // the value as the core read it: shortest round-trip text
    std::string lowest;  // the range's ends as text ("0.001", "1 - Kd"), when it is a range
    std::string highest;
    std::string accepted;   // the accepted values as one text: "[0.001, 1]", "lum|r|g|b"
    std::string changedTo;  // clamped: the value the model would hold instead
    std::string detail;     // conflict and file: the one-line reason
    int given = -1;         // the index of the offending (name, value) pair the caller gave, if any
    bool startValue = false;  // clamped: the offending value is the parameter's start, not given
};

#endif
