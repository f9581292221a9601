import { describe, expect, it } from "vitest";
import { frameFitsAnswer, validatePracticeSet } from "./validate";

const mcq = (number: number, answer: unknown = "A") => ({
  number,
  options: [
    { key: "A", text: "a" },
    { key: "B", text: "b" },
    { key: "C", text: "c" },
    { key: "D", text: "d" },
  ],
  answer,
});

const reading = (questions: unknown[], extra: Record<string, unknown> = {}) => ({
  title: "R",
  kind: "reading",
  passages: [{ body: "Text", groups: [{ questions }], ...extra }],
});

describe("validatePracticeSet", () => {
  it("normalises a set: defaults, trimming and the model's key order", () => {
    const result = validatePracticeSet({
      passages: [
        {
          module: null,
          groups: [{ questions: [{ answer: [" B "], options: mcq(1).options, prompt: "  Why? ", number: 1, frame: "x ___" }] }],
          sample: "  ",
          audio: " aud-0123456789abcdef0123456789abcdef.mp3 ",
          body: "  Body  ",
          title: " T ",
          extra: 1,
        },
      ],
      kind: null,
      title: "  A  ",
    });
    expect(result.errors).toEqual([]);
    expect(result.warnings).toEqual([]);
    expect(JSON.stringify(result.test)).toBe(
      '{"title":"A","kind":"reading","passages":[{"title":"T","body":"Body","audio":"aud-0123456789abcdef0123456789abcdef.mp3",' +
        '"groups":[{"type":"mcq","questions":[{"number":1,"prompt":"Why?","options":[{"key":"A","text":"a"},{"key":"B","text":"b"},' +
        '{"key":"C","text":"c"},{"key":"D","text":"d"}],"answer":["B"]}]}]}]}',
    );
  });

  it.each([[[]], ["set"], [null], [42]])("refuses a value that is not an object: %j", (value) => {
    expect(validatePracticeSet(value)).toEqual({ test: null, errors: ["세트 형식이 올바르지 않습니다."], warnings: [] });
  });

  it("joins input-only paragraphs into the body, dropping pictures and blanks", () => {
    const result = validatePracticeSet({
      title: "R",
      passages: [
        {
          paragraphs: ["One", { image: "p.png", text: "Caption" }, { text: "  Two  " }, "  ", 7],
          groups: [{ questions: [mcq(1)] }],
        },
      ],
    });
    expect(result.test?.passages[0].body).toBe("One\n\nTwo");
    expect(result.test?.passages[0]).not.toHaveProperty("paragraphs");
  });

  const cases: [string, unknown, string[], string[]?][] = [
    ["missing title and bad kind", { kind: "math", passages: [{ body: "x", groups: [{ questions: [mcq(1)] }] }] }, [
      "제목이 필요합니다.",
      "영역은 reading, listening, writing, speaking 중 하나여야 합니다.",
    ]],
    ["no passages stops at once", { title: "x", kind: "essay", passages: [] }, [
      "영역은 reading, listening, writing, speaking 중 하나여야 합니다.",
      "지문이나 과제가 하나 이상 필요합니다.",
    ]],
    ["listening without a script", { title: "L", kind: "listening", passages: [{ groups: [{ questions: [mcq(1)] }] }] }, [
      "passages[0]: 스크립트이 없습니다.",
    ]],
    ["reading passage without groups and a passage that is not an object", { title: "R", passages: [{ body: "x" }, "p"] }, [
      "passages[0]: 문항이 하나 이상 필요합니다.",
      "passages[1]: 지문 형식이 올바르지 않습니다.",
    ]],
    ["speaking with groups: groups still checked", {
      title: "S", kind: "speaking", passages: [{ body: "Talk", groups: [{ questions: [mcq(1, "E")] }] }],
    }, ["passages[0]: Speaking 과제에는 문항이 들어가지 않습니다.", "1번: 정답은 A–D 중 하나여야 합니다."]],
    ["writing task without content", { title: "W", kind: "writing", passages: [{ groups: [] }] }, [
      "passages[0]: 과제 내용이 없습니다.",
    ]],
    ["lower-case mcq answer", reading([mcq(1, "b")]), ["1번: 정답은 A–D 중 하나여야 합니다."]],
    ["mcq with three options and no answer", reading([{ number: 1, options: mcq(1).options.slice(0, 3) }]), [
      "1번: 정답이 없습니다.",
      "1번: 선택지는 A–D 네 개여야 합니다.",
    ]],
    ["mcq with valid options and no answer", reading([mcq(1, [" ", 3])]), [
      "1번: 정답이 없습니다.",
      "1번: 정답은 A–D 중 하나여야 합니다.",
    ]],
    ["options that are not a list, and bad option items", reading([
      { ...mcq(1), options: null },
      { ...mcq(2), options: [{ key: " ", text: "x" }, { key: "A" }, "A", ...mcq(2).options] },
    ]), [
      "passages[0].groups[0].questions[0].options: 선택지는 목록이어야 합니다.",
      "1번: 선택지는 A–D 네 개여야 합니다.",
      "passages[0].groups[0].questions[1].options[0]: 선택지는 기호와 내용이 있어야 합니다.",
      "passages[0].groups[0].questions[1].options[1]: 선택지는 기호와 내용이 있어야 합니다.",
      "passages[0].groups[0].questions[1].options[2]: 선택지는 기호와 내용이 있어야 합니다.",
    ]],
    ["bad question numbers; those beyond 2³¹−1 are refused for their size", reading([{ ...mcq(1), number: 0 },
      { ...mcq(2), number: 1.5 }, { ...mcq(3), number: "3" }, { ...mcq(4), number: 2 ** 31 }, mcq(2 ** 31 - 1), 5,
      { ...mcq(7), number: 1e30 }, { ...mcq(8), number: -1e30 }, { ...mcq(9), number: Infinity }]), [
      "passages[0].groups[0].questions[0]: 문항 번호는 1 이상의 정수여야 합니다.",
      "passages[0].groups[0].questions[1]: 문항 번호는 1 이상의 정수여야 합니다.",
      "passages[0].groups[0].questions[2]: 문항 번호는 1 이상의 정수여야 합니다.",
      "passages[0].groups[0].questions[3]: 문항 번호는 2,147,483,647 이하여야 합니다.",
      "passages[0].groups[0].questions[5]: 문항 형식이 올바르지 않습니다.",
      "passages[0].groups[0].questions[6]: 문항 번호는 2,147,483,647 이하여야 합니다.",
      "passages[0].groups[0].questions[7]: 문항 번호는 1 이상의 정수여야 합니다.",
      "passages[0].groups[0].questions[8]: 문항 번호는 2,147,483,647 이하여야 합니다.",
    ]],
    ["unknown group type, empty group, group that is not an object", {
      title: "R", passages: [{ body: "x", groups: [{ type: "essay", questions: [mcq(1)] }, { questions: [] }, null, { questions: [mcq(1)] }] }],
    }, [
      "passages[0].groups[0]: TOEFL에 없는 문항 유형입니다 (essay).",
      "passages[0].groups[1]: 문항이 하나 이상 필요합니다.",
      "passages[0].groups[2]: 문항 묶음 형식이 올바르지 않습니다.",
    ]],
    ["cword without its marker, in a listening set", {
      title: "L", kind: "listening",
      passages: [{ body: "a [[3]] b", groups: [{ type: "cword", questions: [{ number: 3, prompt: "wa", answer: "ter" }, { number: 4, prompt: "ab", answer: "c" }] }] }],
    }, ["passages[0]: Complete the Words는 Reading에만 들어갑니다.", "passages[0]: 지문에 빈칸 표시가 없습니다 ([[4]])."]],
    ["build outside writing, and with one chunk", {
      title: "R", passages: [{ body: "x", groups: [{ type: "build", questions: [{ number: 1, options: [{ key: "1", text: "go" }], answer: "go" }] }] }],
    }, ["1번: Build a Sentence에는 단어 덩어리가 두 개 이상 필요합니다.", "passages[0]: Build a Sentence는 Writing에만 들어갑니다."]],
    ["build frame that does not fit its answer", {
      title: "W", kind: "writing",
      passages: [{ groups: [{ type: "build", questions: [{ number: 1, options: [{ key: "1", text: "went" }, { key: "2", text: "home" }], answer: "I went home", frame: "You ___ ___" }] }] }],
    }, ["1번: 문장 틀의 고정 단어가 정답 문장과 맞지 않습니다."]],
    ["modules on two of three passages", {
      title: "R", passages: [
        { body: "a", module: "router", groups: [{ questions: [mcq(1)] }] },
        { body: "b", module: "lower", groups: [{ questions: [mcq(2)] }] },
        { body: "c", groups: [{ questions: [mcq(3)] }] },
      ],
    }, ["모듈 표시가 일부 지문에만 있습니다."]],
    ["only lower and upper", {
      title: "R", passages: [
        { body: "a", module: "lower", groups: [{ questions: [mcq(1)] }] },
        { body: "b", module: "upper", groups: [{ questions: [mcq(2)] }] },
      ],
    }, ["적응형 세트에 1단계 모듈이 없습니다."]],
    ["module on a writing passage, and an unknown module", {
      title: "W", kind: "writing", passages: [{ body: "a", module: "router" }, { body: "b", module: "" }],
    }, ["passages[0]: 모듈은 Reading과 Listening에만 있습니다.", "passages[1]: 모듈은 router, lower, upper 중 하나여야 합니다."]],
    ["duplicate and missing numbers", {
      title: "R", passages: [{ body: "x", groups: [{ questions: [mcq(1), mcq(2)] }, { questions: [mcq(2), mcq(5)] }] }],
    }, ["문항 번호가 중복됩니다: 2"], ["문항 번호가 연속되지 않습니다 (5 앞)."]],
  ];

  it.each(cases)("%s", (_name, input, errors, warnings = []) => {
    const result = validatePracticeSet(input);
    expect(result.errors).toEqual(errors);
    expect(result.warnings).toEqual(warnings);
    expect(result.test).toBeNull();
  });

  it("warns without blocking: empty cword prompt, audio outside the archive, a numbering gap", () => {
    const result = validatePracticeSet({
      title: "R",
      passages: [
        { body: "a [[3]]", audio: "aud-0123456789ABCDEF0123456789ABCDEF.mp3", groups: [{ type: "cword", questions: [{ number: 3, answer: ["ter", "water"] }] }] },
        { body: "b", groups: [{ questions: [mcq(4), mcq(5), mcq(7)] }] },
      ],
    });
    expect(result.errors).toEqual([]);
    expect(result.warnings).toEqual([
      "3번: Complete the Words의 단어 앞부분이 비어 있습니다.",
      "passages[0]: 파일에 들어 있지 않은 음성은 빼고 저장합니다. 듣기는 스크립트를 읽어 줍니다.",
      "문항 번호가 연속되지 않습니다 (7 앞).",
    ]);
    expect(result.test?.passages[0]).not.toHaveProperty("audio");
    expect(result.test?.passages[0].groups[0].questions[0].answer).toEqual(["ter", "water"]);
  });

  it("accepts a writing set of build groups without a body, keeps their frame and drops frames elsewhere", () => {
    const result = validatePracticeSet({
      title: "W",
      kind: "writing",
      passages: [
        {
          groups: [
            {
              type: "build",
              questions: [{ number: 1, options: [{ key: "1", text: "went" }, { key: "2", text: "the store" }], answer: "I went to the store.", frame: " I ___ to ___ . " }],
            },
          ],
        },
        { body: "Write an e-mail.", sample: "  Dear ...  " },
      ],
    });
    expect(result.errors).toEqual([]);
    expect(result.test?.passages[0].groups[0].questions[0].frame).toBe("I ___ to ___ .");
    expect(result.test?.passages[1]).toEqual({ body: "Write an e-mail.", sample: "Dear ...", groups: [] });
    const other = validatePracticeSet(reading([{ ...mcq(1), frame: "x ___" }]));
    expect(other.test?.passages[0].groups[0].questions[0]).not.toHaveProperty("frame");
  });

  it("keeps option keys trimmed and texts unchanged; numbers 3, 4, 5 give no warning", () => {
    const options = [" A ", "B", " C", "D "].map((key) => ({ key, text: ` ${key.trim()} text ` }));
    const result = validatePracticeSet(reading([{ number: 3, options, answer: "C" }, mcq(4), mcq(5)]));
    expect(result.errors).toEqual([]);
    expect(result.warnings).toEqual([]);
    expect(result.test?.passages[0].groups[0].questions[0].options).toEqual([
      { key: "A", text: " A text " },
      { key: "B", text: " B text " },
      { key: "C", text: " C text " },
      { key: "D", text: " D text " },
    ]);
  });
});

describe("frameFitsAnswer", () => {
  it.each([
    ["I ___ to ___ .", "I went to the store.", true],
    ["___ went ___", "I went home", true],
    ["I ___", "I", false],
    ["I went home", "I went home", false],
    ["I ___ home", "I went", false],
    ["We ___ home", "I went home", false],
    ['"I" ___, ___ ___!', "I said, come here", true],
    ["I ___ ___", "I went", false],
  ])("%j against %j → %s", (frame, sentence, fits) => {
    expect(frameFitsAnswer(frame, sentence)).toBe(fits);
  });
});
