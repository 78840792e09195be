// Samples: the timings of one measurement, with their quantiles.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// Timings of one measurement, in nanoseconds.
class Samples
{
public:
    void add(std::int64_t nanoseconds) { m_values.push_back(nanoseconds); }
    std::size_t count() const { return m_values.size(); }

    // The value below which the given share (0..1) of the samples lie.
    double quantile(double share) const
    {
        if (m_values.empty())
            return 0;
        std::vector<std::int64_t> sorted = m_values;
        std::sort(sorted.begin(), sorted.end());
        const auto at = static_cast<std::size_t>(share * double(sorted.size() - 1) + 0.5);
        return double(sorted[std::min(at, sorted.size() - 1)]);
    }
    double median() const { return quantile(0.5); }
    double p95() const { return quantile(0.95); }
    double totalMs() const
    {
        double sum = 0;
        for (const std::int64_t v : m_values)
            sum += double(v);
        return sum / 1e6;
    }

private:
    std::vector<std::int64_t> m_values;
};
