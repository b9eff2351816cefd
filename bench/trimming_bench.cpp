// Trimming benchmark: the bound fields' rule (trimmedBoundText, one scan and
// at most a few conversions) against the naive rule (take one character off
// the end, test the whole text, again), on pasted texts of growing size.
//
// Every case is calibrated once, then all cases are measured in turn, round
// after round, so that both rules see the same machine state; each figure is
// the median of the rounds, with the fastest and slowest round beside it.
//
// Usage: trimming_bench [--rounds N] [--budget SECONDS] [--csv FILE] [--plot-data FILE]
// Prints Markdown tables on stdout; --csv writes every sample, --plot-data the
// medians as gnuplot data blocks (one per text and rule).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/numbers.h"
#include "window/bound_trimming.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr char16_t kSeparator = u',';

// The literal rule: while the text is neither empty nor numeric, remove its
// last character and test the whole text again. Characters come off in place
// (no copy of the text per step), so it costs only the tests themselves.
std::size_t naiveTrim(std::u16string_view text) {
    std::size_t length = text.size();
    while (length > 0 && !tippomat::isNumeric(text.substr(0, length), kSeparator)) {
        --length;
    }
    return length;
}

std::size_t ruleTrim(std::u16string_view text) {
    return tippomat::trimmedBoundText(text, kSeparator).size();
}

std::u16string digits(std::size_t n) {
    std::u16string s(n, u'0');
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char16_t>(u'1' + i % 9);  // 123456789123..., no zeros
    }
    return s;
}

struct Shape {
    const char* name;
    const char* description;
    std::u16string (*make)(std::size_t size);
};

const Shape kShapes[] = {
    {"letter-in-middle", "digits, a letter in the middle, digits",
     [](std::size_t size) {
         std::u16string s = digits(size);
         s[size / 2] = u'x';
         return s;
     }},
    {"no-numeric-prefix", "a letter first, then digits",
     [](std::size_t size) {
         std::u16string s = digits(size);
         s[0] = u'x';
         return s;
     }},
    {"fraction-to-end", "\"3,\", fraction digits, a letter last",
     [](std::size_t size) {
         std::u16string s = digits(size);
         s[0] = u'3';
         s[1] = kSeparator;
         s[size - 1] = u'x';
         return s;
     }},
    {"too-large-with-fraction",
     "309 nines (beyond the largest double), \",\", fraction digits, a letter last",
     [](std::size_t size) {
         std::u16string s = digits(size);
         std::fill_n(s.begin(), 309, u'9');
         s[309] = kSeparator;
         s[size - 1] = u'x';
         return s;
     }},
};

constexpr std::size_t kKi = 1024;
const std::size_t kSizes[] = {1 * kKi,  2 * kKi,  4 * kKi,  8 * kKi,      16 * kKi,
                              32 * kKi, 64 * kKi, kKi* kKi, 10 * kKi* kKi};

std::string sizeName(std::size_t size) {
    if (size >= kKi * kKi) return std::to_string(size / (kKi * kKi)) + " Mi";
    return std::to_string(size / kKi) + " Ki";
}

struct Case {
    const Shape* shape;
    std::size_t size;
    bool naive;  // which rule
    std::u16string text;
    std::size_t batch = 1;        // calls per timed sample
    std::vector<double> seconds;  // per call, one per round
    std::size_t result = 0;
};

volatile std::size_t g_sink;

double timeBatch(Case& c) {
    const auto t0 = Clock::now();
    std::size_t r = 0;
    for (std::size_t i = 0; i < c.batch; ++i) {
        r += c.naive ? naiveTrim(c.text) : ruleTrim(c.text);
    }
    const auto t1 = Clock::now();
    g_sink = r;
    c.result = r / c.batch;
    return std::chrono::duration<double>(t1 - t0).count() / static_cast<double>(c.batch);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string duration(double s) {
    char buf[32];
    if (s >= 1.0) {
        std::snprintf(buf, sizeof buf, "%.2f s", s);
    } else if (s >= 1e-3) {
        std::snprintf(buf, sizeof buf, "%.2f ms", s * 1e3);
    } else if (s >= 1e-6) {
        std::snprintf(buf, sizeof buf, "%.2f µs", s * 1e6);
    } else {
        std::snprintf(buf, sizeof buf, "%.1f ns", s * 1e9);
    }
    return buf;
}

std::string perCharacter(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g ns", s * 1e9);
    return buf;
}

// Slope of log(time) over log(size), least squares: 1 is linear, 2 quadratic.
double growthExponent(const std::vector<const Case*>& cs) {
    if (cs.size() < 2) return NAN;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Case* c : cs) {
        const double x = std::log(static_cast<double>(c->size));
        const double y = std::log(median(c->seconds));
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double n = static_cast<double>(cs.size());
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 11;
    double budget = 1.5;  // seconds a single naive call may take
    std::string csvPath;
    std::string plotPath;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (a == "--budget" && i + 1 < argc) {
            budget = std::atof(argv[++i]);
        } else if (a == "--csv" && i + 1 < argc) {
            csvPath = argv[++i];
        } else if (a == "--plot-data" && i + 1 < argc) {
            plotPath = argv[++i];
        } else {
            std::fprintf(
                stderr,
                "usage: %s [--rounds N] [--budget SECONDS] [--csv FILE] [--plot-data FILE]\n",
                argv[0]);
            return 2;
        }
    }

    // Calibration, sizes ascending: the batch for each case (samples of at
    // least 2 ms), and for the naive rule, the sizes it finishes within the
    // budget, predicted from the growth between the last two sizes.
    std::vector<Case> cases;
    for (const Shape& shape : kShapes) {
        for (const bool naive : {false, true}) {
            double lastTime = 0;
            std::size_t lastSize = 0;
            double exponent = 2;
            for (const std::size_t size : kSizes) {
                if (naive && lastTime > 0) {
                    const double predicted =
                        lastTime * std::pow(static_cast<double>(size) / lastSize, exponent);
                    if (predicted > budget) break;
                }
                Case c{&shape, size, naive, shape.make(size), 1, {}, 0};
                const double once = timeBatch(c);
                c.batch = std::max<std::size_t>(1, static_cast<std::size_t>(2e-3 / once));
                const double t = timeBatch(c);
                if (lastTime > 0) {
                    exponent = std::max(1.0, std::log(t / lastTime) /
                                                 std::log(static_cast<double>(size) / lastSize));
                }
                lastTime = t;
                lastSize = size;
                cases.push_back(std::move(c));
            }
        }
    }

    std::fprintf(stderr, "%zu cases, %d rounds\n", cases.size(), rounds);
    for (int r = 0; r < rounds; ++r) {
        for (Case& c : cases) {
            c.seconds.push_back(timeBatch(c));
        }
        std::fprintf(stderr, "round %d of %d done\n", r + 1, rounds);
    }

    // Both rules must leave the same text.
    for (const Case& a : cases) {
        for (const Case& b : cases) {
            if (a.shape == b.shape && a.size == b.size && a.naive != b.naive &&
                a.result != b.result) {
                std::fprintf(stderr, "rules disagree on %s %zu: %zu vs %zu\n", a.shape->name,
                             a.size, a.result, b.result);
                return 1;
            }
        }
    }

    if (!csvPath.empty()) {
        std::ofstream csv(csvPath);
        csv << "shape,size,rule,batch,round,seconds_per_call,kept\n";
        for (const Case& c : cases) {
            for (std::size_t r = 0; r < c.seconds.size(); ++r) {
                csv << c.shape->name << ',' << c.size << ',' << (c.naive ? "naive" : "rule") << ','
                    << c.batch << ',' << r << ',' << c.seconds[r] << ',' << c.result << '\n';
            }
        }
    }

    if (!plotPath.empty()) {
        std::ofstream plot(plotPath);
        for (const Shape& shape : kShapes) {
            for (const bool naive : {false, true}) {
                plot << "# " << shape.name << (naive ? " naive rule" : " rule") << "\n";
                plot << "# size seconds_median seconds_min seconds_max\n";
                for (const Case& c : cases) {
                    if (c.shape != &shape || c.naive != naive) continue;
                    const auto [lo, hi] = std::minmax_element(c.seconds.begin(), c.seconds.end());
                    plot << c.size << ' ' << median(c.seconds) << ' ' << *lo << ' ' << *hi << '\n';
                }
                plot << "\n\n";
            }
        }
    }

    const auto find = [&](const Shape* s, std::size_t size, bool naive) -> const Case* {
        for (const Case& c : cases) {
            if (c.shape == s && c.size == size && c.naive == naive) return &c;
        }
        return nullptr;
    };
    const auto cell = [](const Case* c) -> std::string {
        if (!c) return "not run";
        const auto [lo, hi] = std::minmax_element(c->seconds.begin(), c->seconds.end());
        return duration(median(c->seconds)) + " (" + duration(*lo) + " – " + duration(*hi) + ")";
    };

    std::printf(
        "Time per trimming of one pasted text, median of %d rounds (fastest – slowest "
        "round). Sizes in characters (UTF-16 units; Ki = 1024, Mi = 1024 Ki). The naive "
        "rule runs only on sizes it finishes within %.1f s a call.\n\n",
        rounds, budget);
    for (const Shape& shape : kShapes) {
        std::vector<const Case*> measured;
        for (const std::size_t size : kSizes) {
            if (const Case* c = find(&shape, size, false)) measured.push_back(c);
        }
        // Time per character says something only where the rule reads the text.
        const bool readsText = growthExponent(measured) > 0.5;
        std::printf("**%s**: %s.\n\n", shape.name, shape.description);
        std::printf("| size | kept | rule | naive rule | naive / rule | rule per character |\n");
        std::printf("|---:|---:|---:|---:|---:|---:|\n");
        for (const std::size_t size : kSizes) {
            const Case* rule = find(&shape, size, false);
            const Case* naive = find(&shape, size, true);
            std::string ratio = "–";
            if (rule && naive) {
                char buf[32];
                const double r = median(naive->seconds) / median(rule->seconds);
                std::snprintf(buf, sizeof buf, r >= 10 ? "%.0f×" : "%.2f×", r);
                ratio = buf;
            }
            const std::string perChar =
                rule && readsText ? perCharacter(median(rule->seconds) / static_cast<double>(size))
                                  : "–";
            std::printf("| %s | %zu | %s | %s | %s | %s |\n", sizeName(size).c_str(),
                        rule ? rule->result : 0, cell(rule).c_str(), cell(naive).c_str(),
                        ratio.c_str(), perChar.c_str());
        }
        std::printf("\n");
    }

    std::printf(
        "Growth with size: exponent k of time ∝ size^k, least squares over the sizes "
        "measured (1 linear, 2 quadratic), and the time ratio from 1 Mi to 10 Mi "
        "characters (10 when linear).\n\n");
    std::printf(
        "| text | rule: k (1 Ki – 10 Mi) | rule: k (64 Ki – 10 Mi) | rule: 10 Mi / 1 Mi | "
        "naive rule: k (sizes run) |\n");
    std::printf("|---|---:|---:|---:|---:|\n");
    for (const Shape& shape : kShapes) {
        std::vector<const Case*> rule, ruleLarge, naive;
        for (const std::size_t size : kSizes) {
            if (const Case* c = find(&shape, size, false)) {
                rule.push_back(c);
                if (size >= 64 * kKi) ruleLarge.push_back(c);
            }
            if (const Case* c = find(&shape, size, true)) naive.push_back(c);
        }
        const Case* m1 = find(&shape, kKi * kKi, false);
        const Case* m10 = find(&shape, 10 * kKi * kKi, false);
        std::string naiveRange = naive.empty() ? ""
                                               : " (" + sizeName(naive.front()->size) + " – " +
                                                     sizeName(naive.back()->size) + ")";
        std::printf("| %s | %.2f | %.2f | %.1f | %.2f%s |\n", shape.name, growthExponent(rule),
                    growthExponent(ruleLarge),
                    (m1 && m10) ? median(m10->seconds) / median(m1->seconds) : NAN,
                    growthExponent(naive), naiveRange.c_str());
    }
    std::printf("\n");

    std::printf("Goal: 10 Mi characters in under 50 ms for the rule itself.\n\n");
    std::printf("| text | median at 10 Mi | fastest – slowest round | goal |\n");
    std::printf("|---|---:|---:|---|\n");
    for (const Shape& shape : kShapes) {
        if (const Case* c = find(&shape, 10 * kKi * kKi, false)) {
            const auto [lo, hi] = std::minmax_element(c->seconds.begin(), c->seconds.end());
            const double m = median(c->seconds);
            const char* verdict = m >= 0.050    ? "missed"
                                  : *hi < 0.050 ? "met in every round"
                                                : "met by the median, not in every round";
            std::printf("| %s | %s | %s – %s | %s |\n", shape.name, duration(m).c_str(),
                        duration(*lo).c_str(), duration(*hi).c_str(), verdict);
        }
    }
    return 0;
}
