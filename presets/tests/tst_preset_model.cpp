// Random sequences of save, save-over, delete, name edits and restarts, checked after every step
// against a plain model of what the catalogue must hold: names, box order, numbers, stored
// values and the form's inputs. LUMETRA_MODEL_SEED replays one sequence; LUMETRA_RELIABILITY_LONG
// runs many more and longer sequences.

#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>
#include <random>

#include "fake_host.h"
#include "preset_values.h"
#include "store_testing.h"

using namespace presets;
using namespace presets_testing;

namespace {

struct StoredPreset {
    qint32 number = 0;
    QString name;
    Inputs values;
};

// What the user must see and what the file must hold.
struct Model {
    QList<StoredPreset> catalogue;  // in number order
    QStringList box;                // the preset box, in its own order
    // Highest number issued so far. Deleting a preset or restarting leaves it alone, and saving
    // over a name also draws a new number. Saving a, b and then a again issues 1, 2 and 3, so the
    // catalogue becomes b with 2 and a with 3.
    qint32 last = 0;
    Inputs form;
    bool selected = false;
    QString text;
    int saves = 0;

    // Matches the exact spelling, unlike Match. The pointer goes into the list, so it must not be
    // kept across a change to the catalogue.
    const StoredPreset* Find(const QString& name) const {
        for (const StoredPreset& p : catalogue)
            if (p.name == name) return &p;
        return nullptr;
    }
    // The box's rule for typed text: the first entry equal in upper case is selected and loaded.
    int Match(const QString& typed) const {
        const QString upper = typed.toUpper();
        for (int i = 0; i < box.size(); ++i)
            if (box.at(i).toUpper() == upper) return i;
        return -1;
    }
    // Each box entry needs a record of the same name in the catalogue, since Find's result is used
    // directly. With A in the box, typing ab first selects A and loads its values; the b then
    // makes the text Ab, which matches nothing, so the selection goes but A's values stay in the
    // form.
    void Typed(const QString& typed) {
        text.clear();
        selected = false;
        // Every key press is an edit; a prefix that names an entry selects and loads it on the
        // way, and the box then shows that entry's own spelling.
        for (const QChar c : typed) {
            text += c;
            const int i = Match(text);
            selected = i >= 0;
            if (selected) {
                text = box.at(i);
                form = Find(text)->values;
            }
        }
    }
    bool SaveEnabled() const { return !selected && !text.trimmed().isEmpty(); }
};

// The small alphabet and short lengths often give names that differ only in case or that begin
// with another name. They also bring in spaces, path separators and percent signs.
QString RandomName(std::mt19937& rng) {
    static const QStringList parts = {
        QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("b"),  QStringLiteral("я"),
        QStringLiteral("Я"), QStringLiteral(" "), QStringLiteral("\\"), QStringLiteral("/"),
        QStringLiteral("%"), QStringLiteral("_"), QStringLiteral("1"),  QStringLiteral("ё")};
    const int length = std::uniform_int_distribution<int>(1, 4)(rng);
    QString name;
    for (int i = 0; i < length; ++i)
        name += parts.at(std::uniform_int_distribution<int>(0, int(parts.size()) - 1)(rng));
    return name;
}

// Draws come from the shared generator in a fixed order, so adding, removing or reordering one
// changes what an existing seed replays.
Inputs RandomInputs(std::mt19937& rng) {
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Inputs in;
    in.health = pick(0, 3);
    for (bool& c : in.checks) c = pick(0, 1) == 1;
    in.slider[2] = pick(20, 90);
    in.slider[3] = pick(30, 150);
    in.slider[4] = pick(4, 36);
    in.slider[5] = pick(4, 24);
    in.slider[6] = pick(0, 240);
    in.slider[7] = pick(0, 120);
    in.female = pick(0, 1) == 1;
    return in;
}

// Drives a real Run and the Model with the same operations and compares them after each one. All
// randomness comes from rng_, so a seed and a step count fix the sequence of operations.
class Sequence {
public:
    Sequence(quint32 seed, int steps) : rng_(seed), steps_(steps) {}

    // Empty when every step matched the model; otherwise what differed, and where.
    QString Play() {
        if (!dir_.isValid()) return QStringLiteral("no scratch directory");
        run_ = std::make_unique<Run>(dir_.path());
        for (step_ = 0; step_ < steps_; ++step_) {
            const int op = std::uniform_int_distribution<int>(0, 99)(rng_);
            if (op < 30)
                SaveNew();
            else if (op < 45)
                SaveOver();
            else if (op < 65)
                EditName();
            else if (op < 85)
                Delete();
            else
                Restart();
            // Names may contain percent signs and digits, such as %1. Passing lastOp_ and the
            // failure in one arg call substitutes both at once, so markers inside them are left as
            // text.
            if (const QString e = Check(); !e.isEmpty())
                return QStringLiteral("step %1 (%2): %3").arg(step_).arg(lastOp_, e);
        }
        return {};
    }

private:
    void TypeName(const QString& name) {
        run_->Type(name);
        model_.Typed(name);
    }
    void PressSave() {
        if (!model_.SaveEnabled()) return;  // the user cannot press a disabled button
        const QString name = model_.text;
        // New inputs go to both sides just before the press, so what is saved does not depend on
        // values loaded while typing.
        model_.form = RandomInputs(rng_);
        run_->form.Set(model_.form);
        run_->catalogue.Command2_Click();
        const int number = ++model_.last;
        // An existing name loses its old record and is appended below under the new number, which
        // keeps the catalogue in number order. Its place in the box does not move until Restart.
        if (model_.Find(name)) {
            model_.catalogue.removeIf([&](const StoredPreset& p) { return p.name == name; });
        } else {
            model_.box.append(name);
        }
        model_.catalogue.append({number, name, model_.form});
        ++model_.saves;
    }
    void SaveNew() {
        lastOp_ = QStringLiteral("save new");
        TypeName(RandomName(rng_));
        lastOp_ += QStringLiteral(" '%1'").arg(model_.text);
        PressSave();
        // Saving leaves the name typed but unselected, so a second press can store over it. If
        // typing ended on an existing entry, that entry is selected, nothing was saved, and this
        // becomes false.
        canSaveOver_ = model_.Find(model_.text) != nullptr && !model_.selected;
    }
    void SaveOver() {
        lastOp_ = QStringLiteral("save over '%1'").arg(model_.text);
        if (!canSaveOver_) return SaveNew();
        PressSave();
    }
    // Types an existing name in any letter case, or part of it.
    void EditName() {
        lastOp_ = QStringLiteral("edit name");
        canSaveOver_ = false;
        if (model_.box.isEmpty()) return TypeName(RandomName(rng_));
        QString name =
            model_.box.at(std::uniform_int_distribution<int>(0, int(model_.box.size()) - 1)(rng_));
        QString typed;
        for (const QChar c : name) {
            const int r = std::uniform_int_distribution<int>(0, 2)(rng_);
            typed += r == 0 ? c.toUpper() : (r == 1 ? c.toLower() : c);
        }
        // One time in five the last character goes. A one-character name then becomes empty, and
        // TypeName just clears the text and the selection.
        if (std::uniform_int_distribution<int>(0, 4)(rng_) == 0) typed.chop(1);
        lastOp_ += QStringLiteral(" '%1'").arg(typed);
        TypeName(typed);
    }
    void Delete() {
        // Picks the preset by typing its name, which also ends any chance to save over. If the
        // typed text selects nothing, the step amounts to a name edit.
        EditName();
        lastOp_.prepend(QStringLiteral("delete after "));
        if (!model_.selected) return;  // the delete button is disabled
        // Four in five deletions are confirmed. After a refusal the model stays as it was, so
        // Check then expects nothing to have been removed.
        const bool yes = std::uniform_int_distribution<int>(0, 4)(rng_) != 0;
        run_->form.answerYes = yes;
        run_->catalogue.Command3_Click();
        if (!yes) return;
        const QString name = model_.box.at(model_.Match(model_.text));
        model_.catalogue.removeIf([&](const StoredPreset& p) { return p.name == name; });
        model_.box.removeAll(name);
        model_.selected = false;
        // The remaining text is read from the form, not predicted. What must follow from it is
        // predicted: if it names a remaining entry, that entry is selected and its values are
        // loaded.
        model_.text = run_->form.box.Text();
        const int again = model_.Match(model_.text);
        if (again >= 0) {
            model_.selected = true;
            model_.form = model_.Find(model_.box.at(again))->values;
        }
    }
    void Restart() {
        lastOp_ = QStringLiteral("restart");
        canSaveOver_ = false;
        // Ends the old Run before the next one opens the same directory; assignment alone would
        // build the new one first.
        run_.reset();
        run_ = std::make_unique<Run>(dir_.path());
        model_.box.clear();
        // The reopened box follows number order. After saving a, b and a again it changes from a,
        // b to b, a.
        for (const StoredPreset& p : std::as_const(model_.catalogue)) model_.box.append(p.name);
        model_.form = Inputs{};
        model_.selected = false;
        model_.text.clear();
        model_.saves = 0;
    }

    QString Check() const {
        const Run& r = *run_;
        if (r.Entries() != model_.box)
            return QStringLiteral("box lists [%1], expected [%2]")
                .arg(r.Entries().join(u'|'), model_.box.join(u'|'));
        if (r.form.Get() != model_.form) return QStringLiteral("the form's inputs differ");
        if (r.form.box.Text() != model_.text) return QStringLiteral("the box's text differs");
        if ((r.form.box.ListIndex() >= 0) != model_.selected)
            return QStringLiteral("selection differs");
        if (r.SaveEnabled() != model_.SaveEnabled()) return QStringLiteral("save button state");
        if (r.DeleteEnabled() != model_.selected) return QStringLiteral("delete button state");
        if (!r.form.errors.isEmpty()) return QStringLiteral("error shown: ") + r.form.errors.last();
        if (r.form.information.size() != model_.saves)
            return QStringLiteral("%1 saved messages, expected %2")
                .arg(r.form.information.size())
                .arg(model_.saves);

        // The store: catalogue keys, the issued number and every preset's values.
        QList<std::pair<qint32, QString>> listed;
        for (const QString& key : r.store.ChildKeys(kSettingsAppName, kPresetsSection)) {
            if (const auto n = CatalogueKeyNumber(key))
                listed.append({*n, r.store.GetSetting(kSettingsAppName, kPresetsSection, key, {})});
        }
        std::sort(listed.begin(), listed.end());
        QList<std::pair<qint32, QString>> expected;
        for (const StoredPreset& p : model_.catalogue) expected.append({p.number, p.name});
        if (listed != expected) return QStringLiteral("catalogue keys differ");
        const QString last = r.store.GetSetting(kSettingsAppName, kPresetsSection,
                                                QStringLiteral("LastIndex"), QStringLiteral("0"));
        if (last != QString::number(model_.last))
            return QStringLiteral("LastIndex %1, expected %2").arg(last).arg(model_.last);
        for (const StoredPreset& p : model_.catalogue) {
            const QString section = kPresetsSection + u'\\' + p.name;
            for (const auto& [key, value] : StoredKeys(p.values)) {
                const QString stored = r.store.GetSetting(kSettingsAppName, section, key, {});
                if (stored != value)
                    return QStringLiteral("'%1' %2 is '%3', expected '%4'")
                        .arg(p.name, key, stored, value);
            }
        }
        // Nothing else in the file: no phantom records, no leftovers of deleted ones.
        const int keys = model_.last > 0 || !model_.catalogue.isEmpty()
                             ? ValuesInFile(r.store.FilePath(kSettingsAppName))
                             : 0;
        // One key for LastIndex once a number was issued, then 37 per preset: its catalogue entry
        // and 36 more. Two presets need 1 + 2 * 37 = 75; after deleting both, 1 remains.
        const int wanted = (model_.last > 0 ? 1 : 0) + int(model_.catalogue.size()) * (1 + 36);
        if (keys != wanted)
            return QStringLiteral("%1 keys on disk, expected %2").arg(keys).arg(wanted);
        return {};
    }

    std::mt19937 rng_;
    int steps_;
    int step_ = 0;
    QTemporaryDir dir_;
    // Declared after dir_ so that it is destroyed first, while the directory still exists.
    std::unique_ptr<Run> run_;
    Model model_;
    QString lastOp_;
    bool canSaveOver_ = false;
};

}  // namespace

class TestPresetModel : public QObject {
    Q_OBJECT

private slots:
    void randomSequencesMatchTheModel();
};

void TestPresetModel::randomSequencesMatchTheModel() {
    const bool longRun = qEnvironmentVariableIntValue("LUMETRA_RELIABILITY_LONG") != 0;
    bool seeded = false;
    const quint32 fixedSeed = quint32(qEnvironmentVariable("LUMETRA_MODEL_SEED").toUInt(&seeded));
    // The quick form is the same every run; the long one explores new sequences each time.
    const quint32 base = longRun ? quint32(QDateTime::currentMSecsSinceEpoch()) : 20240601u;
    const int sequences = seeded ? 1 : (longRun ? 3000 : 1000);
    // The step count matters to a replay too: a long run's failure at step 20 is out of reach of 6
    // steps, so the failure message adds the long-run variable.
    const int steps = longRun ? 40 : 6;
    qInfo("%d sequences of %d steps from seed %u", sequences, steps, seeded ? fixedSeed : base);
    for (int i = 0; i < sequences; ++i) {
        // The quick form covers seeds 20240601 to 20241600. Unsigned addition wraps, so a
        // clock-based start near the top of the range still works.
        const quint32 seed = seeded ? fixedSeed : base + quint32(i);
        Sequence sequence(seed, steps);
        const QString failure = sequence.Play();
        if (!failure.isEmpty())
            QFAIL(
                qPrintable(QStringLiteral("seed %1, %2 steps: %3 (replay with "
                                          "LUMETRA_MODEL_SEED=%1%4)")
                               .arg(seed)
                               .arg(steps)
                               .arg(failure, longRun ? QStringLiteral(" LUMETRA_RELIABILITY_LONG=1")
                                                     : QString())));
    }
}

QTEST_MAIN(TestPresetModel)
#include "tst_preset_model.moc"
