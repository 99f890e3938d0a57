// The recipe-line check every tool and paste share: blanks around a field are taken alike on
// either side, and field 6 must be the 32-bit float, not negative, that the line's "%f" means.
#include <gtest/gtest.h>

#include <string>

#include "app/recipe_line.h"

namespace {

// One table row: the text given to validRecipeLine and the exact message it must leave in its
// error argument, or an empty string when the line must pass.
struct LineCase {
    const char* name;
    const char* line;
    const char* error;  // "" when the line is a recipe
};

// The two field-6 messages are shared by several rows through c_str(). These namespace-scope
// strings outlive the table, so its pointers stay valid for the whole test.
const std::string beyondFloat = "field 6 of the recipe line, the part scale, is beyond the range of a 32-bit float";
const std::string negative = "field 6 of the recipe line, the part scale, is negative (0 fits it by itself)";

TEST(RecipeLineCheck, BlanksOnEitherSideAndThePartScaleAsAFloat) {
    // Worked edges: 3.4028235e38 rounds to the largest float and passes, while 3.5e38 and 1e400
    // are out of range. -1e39 reports the range message, not the negative one. 1e-50 reads as 0
    // and is accepted. -0.000000 counts as zero, but -0.000001 is negative. 0x10 is not a number.
    const LineCase cases[] = {
        {"as S writes it", "1,2,3,4,20000,1.500000", ""},
        {"leading blanks", " 1,\t2, 3,4,20000, 1.5, -3", ""},
        {"trailing blanks", "1 ,2\t,3 ,4,20000 ,1.5 ,-3 ", ""},
        {"blanks on both sides", " 1 , 2 , 3 , 4 , 20000 , 1.5 , 2 ", ""},
        {"blanks inside a number", "1 2,2,3,4,20000,1.5", "field 1 of the recipe line is not a number"},
        {"only blanks", "1,2,3,4,  ,1.5", "field 5 of the recipe line is not a number"},
        {"only blanks as the part scale", "1,2,3,4,5, ", "field 6 of the recipe line is not a number"},
        {"only blanks as the light", "1,2,3,4,5,1.5,  ", "field 7 of the recipe line is not a light step from -8 to 8"},
        {"the largest float", "1,2,3,4,5,340282346638528859811704183484516925440.000000", ""},
        {"rounds to the largest float", "1,2,3,4,5,3.4028235e38", ""},
        {"above the float range", "1,2,3,4,5,3.5e38", beyondFloat.c_str()},
        {"far above the float range", "1,2,3,4,5,1e39", beyondFloat.c_str()},
        {"beyond a double", "1,2,3,4,5,1e400", beyondFloat.c_str()},
        {"far above, negative", "1,2,3,4,5,-1e39", beyondFloat.c_str()},
        {"below the smallest float: reads as 0", "1,2,3,4,5,1e-50", ""},
        {"automatic", "1,2,3,4,5,0.000000", ""},
        {"negative zero is zero", "1,2,3,4,5,-0.000000", ""},
        {"negative", "1,2,3,4,5,-1.000000", negative.c_str()},
        {"slightly negative", "1,2,3,4,5,-0.000001", negative.c_str()},
        {"hexadecimal", "1,2,3,4,5,0x10", "field 6 of the recipe line is not a number"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // A line should be valid exactly when its row's error is empty. Streaming the returned
        // error makes any mismatch show what came back.
        EXPECT_EQ(orn::validRecipeLine(c.line, error), *c.error == '\0') << error;
        // The text is compared only for failing rows. For valid lines, whatever the error string
        // holds is not checked.
        if (*c.error != '\0') {
            EXPECT_EQ(error, c.error);
        }
    }
}

}  // namespace
