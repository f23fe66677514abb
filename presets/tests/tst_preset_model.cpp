// Random sequences of save, save-over, delete, name edits and restarts, checked after every step
// against a plain model of what the catalogue must hold: names, box order, numbers, stored
// values and the form's inputs. The same for two copies of the program on one store, their
// steps interleaved, kept results too. LUMETRA_MODEL_SEED replays one sequence;
// LUMETRA_RELIABILITY_LONG runs many more and longer sequences.

#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>
#include <memory>
#include <optional>
#include <random>
#include <tuple>

#include "fake_host.h"
#include "preset_values.h"
#include "store_testing.h"

using namespace presets;
using namespace presets_testing;

namespace {

// One record of the model. A number is spent on each save, so a name saved again gets a new,
// higher number instead of keeping its old one.
struct StoredPreset {
    qint32 number = 0;
    QString name;
    Inputs values;
};

// What the user must see and what the file must hold.
struct Model {
    // Must stay in ascending number order: Check compares it unsorted with a sorted list from the
    // store. Appending under a freshly raised number keeps that order.
    QList<StoredPreset> catalogue;  // in number order
    QStringList box;                // the preset box, in its own order
    // The highest number issued so far. Deleting a preset does not lower it and a restart does not
    // reset it, so a number is not used twice.
    qint32 last = 0;
    Inputs form;
    // Stays false right after a save although the text now names an entry; that is what leaves the
    // save button enabled for saving over it.
    bool selected = false;
    QString text;
    // Saved messages since the window opened, not since the sequence began.
    int saves = 0;

    // Compares names exactly, unlike Match, which ignores letter case. The pointer leads into the
    // list, so it must not be kept across a change to the catalogue.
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
    // Replays the typing one character at a time, because the inputs loaded on the way remain.
    // With "a" in the box, typing "Ab" first selects "a", turns the text into "a" and loads its
    // values; the "b" then gives "ab", which matches nothing, so the selection goes but the form
    // still holds the values of "a".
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
                // Find cannot return null here: with a single copy, saving and deleting change the
                // box and the catalogue together, so each entry has its record.
                form = Find(text)->values;
            }
        }
    }
    // Blanks alone do not make a name, but trimming is for this test only: a name such as " a" is
    // saved with its blank.
    bool SaveEnabled() const { return !selected && !text.trimmed().isEmpty(); }
};

QString RandomName(std::mt19937& rng) {
    // A small alphabet makes names collide and prefix one another. Letters come in both cases,
    // Cyrillic ones included; the backslash is also the separator in section paths, and the
    // percent sign and underscore are wildcards in SQL LIKE patterns.
    static const QStringList parts = {
        QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("b"),  QStringLiteral("я"),
        QStringLiteral("Я"), QStringLiteral(" "), QStringLiteral("\\"), QStringLiteral("/"),
        QStringLiteral("%"), QStringLiteral("_"), QStringLiteral("1"),  QStringLiteral("ё")};
    // Names have one to four parts and may be blank throughout, in which case the save button must
    // stay disabled.
    const int length = std::uniform_int_distribution<int>(1, 4)(rng);
    QString name;
    for (int i = 0; i < length; ++i)
        name += parts.at(std::uniform_int_distribution<int>(0, int(parts.size()) - 1)(rng));
    return name;
}

Inputs RandomInputs(std::mt19937& rng) {
    // Both ends are included, so pick(0, 3) can give 3. The draws below must keep their order, or
    // the same seed yields other inputs.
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

// Plays one sequence against the real form and the model. An operation must make the same change
// to run_ and model_, since Check only compares the two afterwards.
class Sequence {
public:
    Sequence(quint32 seed, int steps) : rng_(seed), steps_(steps) {}

    // Empty when every step matched the model; otherwise what differed, and where.
    QString Play() {
        if (!dir_.isValid()) return QStringLiteral("no scratch directory");
        run_ = std::make_unique<Run>(dir_.path());
        for (step_ = 0; step_ < steps_; ++step_) {
            // The bounds below are cumulative: of 100 values, 30 save a new name, 15 save over, 20
            // edit the name, 20 delete and 15 restart.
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
            // Checking after each step and stopping at the first difference means the reported
            // step is the one that caused it.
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
        // Fresh inputs are drawn before each save, so saving over a preset normally changes its
        // values and a save that kept the old ones would show.
        model_.form = RandomInputs(rng_);
        run_->form.Set(model_.form);
        run_->form.Command2_Click();
        // Saving over also takes a number. Saving "a" and pressing save again removes record 1 and
        // appends record 2, while the box still lists "a" once.
        const int number = ++model_.last;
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
        // True only if the name was really stored and is not selected. A blank name fails the
        // first test; a typed name that matched an existing entry fails the second, because its
        // save button was disabled.
        canSaveOver_ = model_.Find(model_.text) != nullptr && !model_.selected;
    }
    void SaveOver() {
        lastOp_ = QStringLiteral("save over '%1'").arg(model_.text);
        // Without a name just saved there is nothing to save over, so the step becomes an ordinary
        // new save, which also replaces the text of lastOp_.
        if (!canSaveOver_) return SaveNew();
        PressSave();
    }
    // Types an existing name in any letter case, or part of it.
    void EditName() {
        lastOp_ = QStringLiteral("edit name");
        // The text may now be a selected entry or only part of a name, so the next SaveOver must
        // start with a new name.
        canSaveOver_ = false;
        if (model_.box.isEmpty()) return TypeName(RandomName(rng_));
        QString name =
            model_.box.at(std::uniform_int_distribution<int>(0, int(model_.box.size()) - 1)(rng_));
        QString typed;
        for (const QChar c : name) {
            // Each letter is raised, lowered or kept with equal chance. "aЯ" may be typed as "Aя";
            // it must still select the entry, and the box must show "aЯ" again.
            const int r = std::uniform_int_distribution<int>(0, 2)(rng_);
            typed += r == 0 ? c.toUpper() : (r == 1 ? c.toLower() : c);
        }
        // One time in five the last character is dropped. A one-character name then becomes empty,
        // which clears the text and selects nothing.
        if (std::uniform_int_distribution<int>(0, 4)(rng_) == 0) typed.chop(1);
        lastOp_ += QStringLiteral(" '%1'").arg(typed);
        TypeName(typed);
    }
    void Delete() {
        EditName();
        // Put in front because EditName has already written its own description, which holds the
        // text that was typed.
        lastOp_.prepend(QStringLiteral("delete after "));
        if (!model_.selected) return;  // the delete button is disabled
        // One time in five the question is answered with no. The model is then left as it was, so
        // Check proves that a refused deletion changes nothing.
        const bool yes = std::uniform_int_distribution<int>(0, 4)(rng_) != 0;
        run_->form.answerYes = yes;
        run_->form.Command3_Click();
        if (!yes) return;
        // Taken as a copy, since the box entry it comes from is removed two lines further down.
        const QString name = model_.box.at(model_.Match(model_.text));
        model_.catalogue.removeIf([&](const StoredPreset& p) { return p.name == name; });
        model_.box.removeAll(name);
        model_.selected = false;
        // The remaining text is read from the program instead of being predicted. Selection and
        // form are then worked out from it by the usual matching rule.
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
        // The old run is destroyed before the new one is built. Assigning directly would construct
        // the new one while the old still existed, which would be two copies on one store.
        run_.reset();
        run_ = std::make_unique<Run>(dir_.path());
        model_.box.clear();
        // A new window lists presets by number. The catalogue and the last number are kept, as
        // they stand for what is on disk; everything that belongs to the window is reset.
        for (const StoredPreset& p : std::as_const(model_.catalogue)) model_.box.append(p.name);
        model_.form = Inputs{};
        model_.selected = false;
        model_.text.clear();
        model_.saves = 0;
    }

    // Compares the window first and the store second, and returns the first difference found.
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
        // No operation here is expected to fail, so a single error message ends the sequence.
        if (!r.form.errors.isEmpty()) return QStringLiteral("error shown: ") + r.form.errors.last();
        if (r.form.information.size() != model_.saves)
            return QStringLiteral("%1 saved messages, expected %2")
                .arg(r.form.information.size())
                .arg(model_.saves);

        // The store: catalogue keys, the issued number and every preset's values.
        QList<std::pair<qint32, QString>> listed;
        // Keys that carry no catalogue number are passed over; LastIndex, which lives in the same
        // section, is checked separately below.
        for (const QString& key : r.store.ChildKeys(kSettingsAppName, kPresetsSection)) {
            if (const auto n = CatalogueKeyNumber(key))
                listed.append({*n, r.store.GetSetting(kSettingsAppName, kPresetsSection, key, {})});
        }
        // The order in which the store returns its keys is not relied on; sorting by number brings
        // them into the model's order.
        std::sort(listed.begin(), listed.end());
        QList<std::pair<qint32, QString>> expected;
        for (const StoredPreset& p : model_.catalogue) expected.append({p.number, p.name});
        if (listed != expected) return QStringLiteral("catalogue keys differ");
        // The default of "0" makes a store without this value agree with a model in which nothing
        // has been saved yet.
        const QString last = r.store.GetSetting(kSettingsAppName, kPresetsSection,
                                                QStringLiteral("LastIndex"), QStringLiteral("0"));
        if (last != QString::number(model_.last))
            return QStringLiteral("LastIndex %1, expected %2").arg(last).arg(model_.last);
        for (const StoredPreset& p : model_.catalogue) {
            const QString section = kPresetsSection + u'\\' + p.name;
            for (const auto& [key, value] : StoredKeys(p.values)) {
                // A missing key reads as an empty string here; the count of keys at the end
                // catches records that should not be there.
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
        // One value for LastIndex once anything was saved, then 37 for each preset: its catalogue
        // entry and its 36 values. Five saves with two presets left give 1 + 2 * 37 = 75; with all
        // deleted, 1 remains.
        const int wanted = (model_.last > 0 ? 1 : 0) + int(model_.catalogue.size()) * (1 + 36);
        if (keys != wanted)
            return QStringLiteral("%1 keys on disk, expected %2").arg(keys).arg(wanted);
        return {};
    }

    // The only source of chance in a sequence. Adding, removing or moving a draw changes what
    // every seed plays, so seeds noted earlier no longer replay the same steps.
    std::mt19937 rng_;
    int steps_;
    int step_ = 0;
    // Declared before run_ and therefore destroyed after it: the program lets go of its store
    // before the directory is deleted.
    QTemporaryDir dir_;
    std::unique_ptr<Run> run_;
    Model model_;
    QString lastOp_;
    bool canSaveOver_ = false;
};

// One store written by two copies of the program, whose steps interleave: what the store holds
// and what each window shows, after every step.
class TwoWriters {
public:
    // The catalogue, last number and kept results are modelled once, as they are shared; text,
    // selection, form and box are modelled for each copy.
    TwoWriters(quint32 seed, int steps) : rng_(seed), steps_(steps) {}

    QString Play() {
        if (!dir_.isValid()) return QStringLiteral("no scratch directory");
        // Half the sequences start on a store that exists, half before the file does.
        if (Pick(0, 1) == 1) {
            // Lives only in this block, so this first program has closed before the two copies
            // open the store.
            Run first(dir_.path());
            first.Type(QStringLiteral("Начало"));
            first.form.Command2_Click();
            catalogue_.append({++last_, QStringLiteral("Начало"), first.form.Get()});
        }
        for (Copy& c : copies_) Start(c);
        for (step_ = 0; step_ < steps_; ++step_) {
            // One copy acts in each step, but Check looks at both windows, so a step that disturbs
            // the other copy's window is caught too.
            Copy& c = copies_[Pick(0, 1)];
            // Cumulative bounds again: 30 save new, 10 save again, 20 delete, 15 keep a result, 10
            // remove one, 10 type and 5 restart. Half of the typing steps clear the text.
            const int op = Pick(0, 99);
            lastOp_ = QStringLiteral("copy %1: ").arg(&c == &copies_[0] ? 'A' : 'B');
            if (op < 30)
                SaveNew(c);
            else if (op < 40)
                SaveAgain(c);
            else if (op < 60)
                Delete(c);
            else if (op < 75)
                Keep(c);
            else if (op < 85)
                Forget(c);
            else if (op < 95)
                Type(c, Pick(0, 1) ? AnyName() : QString());
            else
                Restart(c);
            if (const QString e = Check(); !e.isEmpty())
                return QStringLiteral("step %1 (%2): %3").arg(step_).arg(lastOp_, e);
        }
        return {};
    }

private:
    // One window: its run and what the model says it shows.
    struct Copy {
        std::unique_ptr<Run> run;
        // Built on the database of run's store, so it must go first. Declaring it after run gives
        // that order on destruction.
        std::unique_ptr<SqliteHistoryStore> history;
        // What this copy lists, which may differ from the catalogue: names saved or deleted by the
        // other copy show up only after a restart.
        QStringList box;
        QString text;
        bool selected = false;
        Inputs form;
        int saves = 0;
    };
    struct Kept {
        qint64 id = 0;
        QString name;
        qint64 at = 0;
        int age = 0;
    };

    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    // Few names, so that the copies keep meeting on the same ones; letter case differs too.
    QString AnyName() {
        // "a\b" starts with "a", so typing it can select and load "a" on the way; " z " checks
        // that outer blanks are kept.
        static const QStringList names = {QStringLiteral("Анна"), QStringLiteral("анна"),
                                          QStringLiteral("Пётр"), QStringLiteral("a\\b"),
                                          QStringLiteral("a"),    QStringLiteral(" z ")};
        return names.at(Pick(0, int(names.size()) - 1));
    }
    // Null is an ordinary answer here: a name in one copy's box may have been deleted by the
    // other.
    const StoredPreset* Find(const QString& name) const {
        for (const StoredPreset& p : catalogue_)
            if (p.name == name) return &p;
        return nullptr;
    }

    void Start(Copy& c) {
        // The history goes before the run whose database it uses, and both go before the new run
        // opens the store.
        c.history.reset();
        c.run.reset();
        c.run = std::make_unique<Run>(dir_.path());
        c.history = std::make_unique<SqliteHistoryStore>(c.run->store.Database(kSettingsAppName));
        c.box.clear();
        for (const StoredPreset& p : std::as_const(catalogue_))
            if (!c.box.contains(p.name)) c.box.append(p.name);
        c.text.clear();
        c.selected = false;
        c.form = Inputs{};
        c.saves = 0;
    }
    void Restart(Copy& c) {
        // Play has already written which copy acts, so the operations append to lastOp_ and do not
        // replace it.
        lastOp_ += QStringLiteral("restart");
        Start(c);
    }
    // Key by key, as in the window: a prefix naming an entry of this copy's box selects it and
    // loads what the store now holds for it (nothing, if the other copy deleted it).
    void Type(Copy& c, const QString& typed) {
        lastOp_ += QStringLiteral("type '%1'").arg(typed);
        c.run->Type(typed);
        c.text.clear();
        c.selected = false;
        for (const QChar ch : typed) {
            c.text += ch;
            SelectMatching(c);
        }
    }
    // As the box does after each change of its text: an entry equal to it but for case is
    // selected, takes its place and is loaded.
    void SelectMatching(Copy& c) {
        c.selected = false;
        for (const QString& entry : std::as_const(c.box)) {
            // Each copy can save its own spelling, "Анна" and "анна", and a restart then lists
            // both. Typing either one selects whichever comes first in the box, and the text takes
            // that spelling.
            if (entry.toUpper() != c.text.toUpper()) continue;
            c.selected = true;
            c.text = entry;
            // If the record is gone, the entry is still selected but the form keeps the inputs it
            // had before.
            if (const StoredPreset* p = Find(entry)) c.form = p->values;
            break;
        }
    }
    bool SaveEnabled(const Copy& c) const { return !c.selected && !c.text.trimmed().isEmpty(); }
    void PressSave(Copy& c) {
        if (!SaveEnabled(c)) return;
        c.form = RandomInputs(rng_);
        c.run->form.Set(c.form);
        c.run->form.Command2_Click();
        // Whoever saved it before, the name is now stored once, under the next number.
        catalogue_.removeIf([&](const StoredPreset& p) { return p.name == c.text; });
        // The number is counted across both copies. If A saves "a" as 1 and B then saves "a", only
        // record 2 with B's values remains, and A's next save gets 3.
        catalogue_.append({++last_, c.text, c.form});
        if (!c.box.contains(c.text)) c.box.append(c.text);
        ++c.saves;
    }
    void SaveNew(Copy& c) {
        Type(c, AnyName());
        lastOp_ += QStringLiteral(", save");
        PressSave(c);
    }
    // Saves over when the text is still there from an earlier save. With a selected entry or blank
    // text the button is disabled and the step changes nothing.
    void SaveAgain(Copy& c) {
        lastOp_ += QStringLiteral("save '%1' again").arg(c.text);
        PressSave(c);
    }
    void Delete(Copy& c) {
        if (c.box.isEmpty()) return SaveNew(c);
        Type(c, c.box.at(Pick(0, int(c.box.size()) - 1)));
        lastOp_ += QStringLiteral(", delete");
        if (!c.selected) return;
        // The selected entry is deleted, which need not be the one picked: picking "анна" while
        // "Анна" stands before it in the box deletes "Анна".
        const QString name = c.text;
        c.run->form.answerYes = true;
        c.run->form.Command3_Click();
        // Finds nothing if the other copy deleted the preset earlier; the entry must still leave
        // this copy's box.
        catalogue_.removeIf([&](const StoredPreset& p) { return p.name == name; });
        c.box.removeAll(name);
        // The text stays; if it still names an entry, that one is selected and loaded.
        SelectMatching(c);
    }
    void Keep(Copy& c) {
        HistoryEntry e;
        e.name = AnyName();
        // Only six different times are possible, so results of one name often share a time and
        // their order has to be settled by id.
        e.takenAt = QDateTime::fromMSecsSinceEpoch(Pick(0, 5) * 1000, QTimeZone::utc());
        e.inputs.Age = Pick(5, 90);
        lastOp_ += QStringLiteral("keep a result of '%1'").arg(e.name);
        const auto id = c.history->Add(e);
        if (!id) {
            // The operation has no return value, so the failure is noted here and reported by the
            // Check that follows the step.
            failure_ = QStringLiteral("a result was not kept");
            return;
        }
        kept_.append({*id, e.name, e.takenAt.toMSecsSinceEpoch(), e.inputs.Age});
    }
    void Forget(Copy& c) {
        if (kept_.isEmpty()) return Keep(c);
        const qsizetype i = Pick(0, int(kept_.size()) - 1);
        // The result may have been added by the other copy: ids are shared through the store, so
        // either copy must be able to remove it.
        lastOp_ += QStringLiteral("remove result %1").arg(kept_.at(i).id);
        if (!c.history->Remove(kept_.at(i).id)) failure_ = QStringLiteral("a removal failed");
        kept_.removeAt(i);
    }

    QString Check() {
        if (!failure_.isEmpty()) return failure_;
        for (int k = 0; k < 2; ++k) {
            const Copy& c = copies_[k];
            const Run& r = *c.run;
            const QString who = k == 0 ? QStringLiteral("A: ") : QStringLiteral("B: ");
            if (r.Entries() != c.box)
                return who + QStringLiteral("box lists [%1], expected [%2]")
                                 .arg(r.Entries().join(u'|'), c.box.join(u'|'));
            if (r.form.box.Text() != c.text) return who + QStringLiteral("the box's text differs");
            if ((r.form.box.ListIndex() >= 0) != c.selected)
                return who + QStringLiteral("selection differs");
            if (r.form.Get() != c.form) return who + QStringLiteral("the form's inputs differ");
            if (!r.form.errors.isEmpty()) return who + r.form.errors.last();
            if (r.form.information.size() != c.saves)
                return who + QStringLiteral("%1 saves reported, expected %2")
                                 .arg(r.form.information.size())
                                 .arg(c.saves);
        }
        // The store, read by a third party: every name once, the last save of each, nothing
        // that was deleted.
        SqliteStore store(dir_.path());
        QList<std::pair<qint32, QString>> listed;
        // Read through a separate store object opened for this check, so the result does not
        // depend on anything a copy holds in memory.
        for (const auto& [key, value] : store.ChildValues(kSettingsAppName, kPresetsSection))
            if (const auto n = CatalogueKeyNumber(key)) listed.append({*n, value});
        std::sort(listed.begin(), listed.end());
        QList<std::pair<qint32, QString>> expected;
        for (const StoredPreset& p : catalogue_) expected.append({p.number, p.name});
        if (listed != expected) {
            QStringList got;
            // Gives a message such as "1=a|3=b", which shows at once which numbers and names are
            // present.
            for (const auto& [n, name] : listed) got << QStringLiteral("%1=%2").arg(n).arg(name);
            return QStringLiteral("catalogue [%1]").arg(got.join(u'|'));
        }
        const QString last = store.GetSetting(kSettingsAppName, kPresetsSection,
                                              QStringLiteral("LastIndex"), QStringLiteral("0"));
        if (last != QString::number(last_))
            return QStringLiteral("LastIndex %1, expected %2").arg(last).arg(last_);
        for (const StoredPreset& p : catalogue_) {
            const QString section = kPresetsSection + u'\\' + p.name;
            // Whole lists are compared, so a surplus key counts as a difference just like a
            // missing or changed one. Both are sorted because their order has no meaning.
            QList<std::pair<QString, QString>> values =
                store.ChildValues(kSettingsAppName, section);
            QList<std::pair<QString, QString>> wanted = StoredKeys(p.values);
            std::sort(values.begin(), values.end());
            std::sort(wanted.begin(), wanted.end());
            if (values != wanted) return QStringLiteral("'%1' holds other values").arg(p.name);
        }
        if (last_ > 0) {
            const int values = ValuesInFile(store.FilePath(kSettingsAppName));
            // Kept results are not part of this count. Four presets give 1 + 4 * 37 = 149, however
            // many results the copies have added.
            const int wanted = 1 + int(catalogue_.size()) * (1 + 36);
            if (values != wanted)
                return QStringLiteral("%1 values on disk, expected %2").arg(values).arg(wanted);
        }
        // The kept results, by name, newest first.
        SqliteHistoryStore history(store.Database(kSettingsAppName));
        // Serves twice: to query each name once, and to compare with the names that the history
        // reports.
        QSet<QString> names;
        for (const Kept& k : kept_) names.insert(k.name);
        for (const QString& name : std::as_const(names)) {
            QList<Kept> want;
            for (const Kept& k : kept_)
                if (k.name == name) want.append(k);
            std::sort(want.begin(), want.end(), [](const Kept& a, const Kept& b) {
                // The operands are swapped to sort downwards, by time and then by id. Ids 1, 2 and
                // 3 taken at 2000, 5000 and 2000 ms come out as 2, 3, 1.
                return std::tie(b.at, b.id) < std::tie(a.at, a.id);
            });
            const QList<HistoryEntry> got = history.ForName(name);
            if (got.size() != want.size())
                return QStringLiteral("%1 results of '%2', expected %3")
                    .arg(got.size())
                    .arg(name)
                    .arg(want.size());
            // Compared position by position, so a wrong order fails as well. The time itself is
            // tested only through that order.
            for (qsizetype i = 0; i < got.size(); ++i)
                if (got.at(i).id != want.at(i).id || got.at(i).inputs.Age != want.at(i).age)
                    return QStringLiteral("results of '%1' differ").arg(name);
        }
        const QStringList withResults = history.Names();
        // Compared as sets, so the order of the names does not matter. A name whose last result
        // was removed must no longer appear.
        if (QSet<QString>(withResults.cbegin(), withResults.cend()) != names)
            return QStringLiteral("the names with results differ");
        return {};
    }

    std::mt19937 rng_;
    int steps_;
    int step_ = 0;
    // Stands before copies_, so both copies are destroyed and their store closed before the
    // directory is removed.
    QTemporaryDir dir_;
    Copy copies_[2];
    QList<StoredPreset> catalogue_;  // in number order
    qint32 last_ = 0;
    QList<Kept> kept_;
    QString lastOp_;
    QString failure_;
};

}  // namespace

class TestPresetModel : public QObject {
    Q_OBJECT

private slots:
    void randomSequencesMatchTheModel();
    void twoWritersMatchTheModel();
};

void TestPresetModel::randomSequencesMatchTheModel() {
    const bool longRun = qEnvironmentVariableIntValue("LUMETRA_RELIABILITY_LONG") != 0;
    bool seeded = false;
    // The flag tells a missing or unreadable value from a seed of 0, which is valid and can be
    // replayed.
    const quint32 fixedSeed = quint32(qEnvironmentVariable("LUMETRA_MODEL_SEED").toUInt(&seeded));
    // The quick form is the same every run; the long one explores new sequences each time.
    const quint32 base = longRun ? quint32(QDateTime::currentMSecsSinceEpoch()) : 20240601u;
    const int sequences = seeded ? 1 : (longRun ? 3000 : 1000);
    // The steps depend only on the seed and the draws so far, so a short run is the beginning of
    // the long run with the same seed. A failure at step 30 therefore needs the long form to show
    // again, which is why the message names that variable.
    const int steps = longRun ? 40 : 6;
    qInfo("%d sequences of %d steps from seed %u", sequences, steps, seeded ? fixedSeed : base);
    for (int i = 0; i < sequences; ++i) {
        // Each sequence has a seed of its own and can be replayed alone. The unsigned sum wraps
        // around harmlessly if the base is near the top of its range.
        const quint32 seed = seeded ? fixedSeed : base + quint32(i);
        // A new object for each seed brings its own scratch directory, so nothing stored by one
        // sequence reaches the next.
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

void TestPresetModel::twoWritersMatchTheModel() {
    const bool longRun = qEnvironmentVariableIntValue("LUMETRA_RELIABILITY_LONG") != 0;
    bool seeded = false;
    const quint32 fixedSeed = quint32(qEnvironmentVariable("LUMETRA_MODEL_SEED").toUInt(&seeded));
    const quint32 base = longRun ? quint32(QDateTime::currentMSecsSinceEpoch()) : 20240604u;
    // Fewer sequences than in the other test, but longer ones, which gives the two copies' boxes
    // time to drift apart and meet again.
    const int sequences = seeded ? 1 : (longRun ? 400 : 40);
    const int steps = longRun ? 200 : 25;
    qInfo("two writers: %d sequences of %d steps from seed %u", sequences, steps,
          seeded ? fixedSeed : base);
    for (int i = 0; i < sequences; ++i) {
        const quint32 seed = seeded ? fixedSeed : base + quint32(i);
        // QFAIL below returns from the test function, so the first failing seed ends the loop and
        // is the one reported.
        TwoWriters sequence(seed, steps);
        const QString failure = sequence.Play();
        if (!failure.isEmpty())
            QFAIL(qPrintable(QStringLiteral("seed %1, %2 steps: %3 (replay with "
                                            "LUMETRA_MODEL_SEED=%1 -- twoWritersMatchTheModel%4)")
                                 .arg(seed)
                                 .arg(steps)
                                 .arg(failure, longRun
                                                   ? QStringLiteral(", LUMETRA_RELIABILITY_LONG=1")
                                                   : QString())));
    }
}

// The include that follows is needed because a class with Q_OBJECT is defined in a source file;
// without it the meta-object code would be missing at link time.
QTEST_MAIN(TestPresetModel)
#include "tst_preset_model.moc"
