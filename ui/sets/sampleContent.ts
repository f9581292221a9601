// The English material of the built-in sample sets. Changing a spoken text
// changes its audio key, so the item then needs newly made audio.

export type SampleGender = "male" | "female";

export interface SampleLine {
  speaker: string;
  gender: SampleGender;
  text: string;
}

export interface SampleMcq {
  prompt: string;
  options: string[];
  /** Index (0-3) of the right option. */
  answer: number;
}

export interface SampleListeningItem {
  id: string;
  kind: "response" | "conversation" | "announcement" | "lecture";
  title: string;
  lines: SampleLine[];
  questions: SampleMcq[];
}

export interface SampleCompleteWords {
  id: string;
  title: string;
  /** Blanks are written {shown|missing}. */
  text: string;
}

export interface SampleReadingText {
  id: string;
  kind: "daily" | "academic";
  genre?: "Email" | "Notice";
  title: string;
  passage: string;
  questions: SampleMcq[];
}

export interface SampleRepeatScene {
  id: string;
  title: string;
  setting: string;
  sentences: string[];
}

export interface SampleInterview {
  id: string;
  title: string;
  intro: string;
  questions: string[];
}

export interface SampleBuildItem {
  id: string;
  context: string;
  answer: string[];
  distractor?: string;
}

export interface SampleEmail {
  id: string;
  title: string;
  situation: string;
  tasks: string[];
}

export interface SampleDiscussion {
  id: string;
  title: string;
  professor: string;
  student1: { name: string; post: string };
  student2: { name: string; post: string };
}

const responsePrompt = "Choose the best response.";

function response(n: number, text: string, options: string[], answer: number): SampleListeningItem {
  return {
    id: `resp-${n}`,
    kind: "response",
    title: `Choose a Response · Set ${n}`,
    lines: [{ speaker: "Speaker", gender: n % 2 === 1 ? "male" : "female", text }],
    questions: [{ prompt: responsePrompt, options, answer }],
  };
}

export const sampleListeningItems: SampleListeningItem[] = [
  response(
    1,
    "Do you know if the campus bookstore is open on Sunday?",
    [
      "I bought two notebooks there.",
      "I think it opens at noon on weekends.",
      "The store is next to the gym.",
      "Sunday was a long day for me.",
    ],
    1,
  ),
  response(
    2,
    "Would you mind sending me the notes from today's lecture?",
    [
      "Sure, I'll email them to you tonight.",
      "The lecture hall was very crowded.",
      "I didn't mind the long walk.",
      "Notes are usually written in pencil.",
    ],
    0,
  ),
  response(
    3,
    "Why wasn't the chemistry lab open this morning?",
    [
      "Chemistry is my favorite subject.",
      "I'll open the window for you.",
      "The technician was out sick, so it was closed.",
      "We have lab twice a week.",
    ],
    2,
  ),
  response(
    4,
    "Have you decided which topic you're writing your paper on?",
    [
      "The paper was printed on both sides.",
      "I decided to walk instead.",
      "It's due at the end of the month.",
      "I'm leaning toward something on urban gardens.",
    ],
    3,
  ),
  response(
    5,
    "How long does it take to get a new student ID card?",
    [
      "Usually about ten minutes at the front desk.",
      "My card has a blue stripe.",
      "It took me a while to find my keys.",
      "The students are in the library.",
    ],
    0,
  ),
  response(
    6,
    "Let's meet at the café near the library before our study group.",
    [
      "The library closes at nine.",
      "Good idea. How about three o'clock?",
      "I studied in a group last year.",
      "Their coffee comes in paper cups.",
    ],
    1,
  ),
  response(
    7,
    "I can't find the room where the guest talk is being held.",
    [
      "The guest brought some slides.",
      "I talked to her yesterday.",
      "It moved to the auditorium on the second floor.",
      "Rooms are cleaned every night.",
    ],
    2,
  ),
  response(
    8,
    "Are you going to the career fair on Thursday?",
    [
      "The fair was very fair to everyone.",
      "Thursday is after Wednesday.",
      "Careers take many years to build.",
      "Yes, I want to talk to a few engineering companies.",
    ],
    3,
  ),
  {
    id: "conv-1",
    kind: "conversation",
    title: "Conversation · Dropping a Course",
    lines: [
      { speaker: "Student", gender: "male", text: "Hi, I'm thinking about dropping my statistics course, but I'm not sure how it works." },
      { speaker: "Advisor", gender: "female", text: "Sure. Before we look at the form, can you tell me why you want to drop it?" },
      { speaker: "Student", gender: "male", text: "I'm taking five courses and working part time, and I keep falling behind on the problem sets." },
      { speaker: "Advisor", gender: "female", text: "That's a heavy load. If you drop it before Friday, it won't appear on your transcript at all." },
      { speaker: "Student", gender: "male", text: "And after Friday?" },
      { speaker: "Advisor", gender: "female", text: "Then you'd get a W on your record. It doesn't hurt your grade average, but you'd need to retake the course next term, since it's required for your major." },
      { speaker: "Student", gender: "male", text: "Okay. I think I'll drop it now and take it in the spring, when my schedule is lighter." },
    ],
    questions: [
      {
        prompt: "Why does the student want to drop the course?",
        options: [
          "He does not like the professor.",
          "He has too much work from classes and his job.",
          "The course is not part of his major.",
          "He missed the first week of classes.",
        ],
        answer: 1,
      },
      {
        prompt: "What happens if the student drops the course after Friday?",
        options: [
          "He must pay a late fee.",
          "His grade average will go down.",
          "A W will appear on his record.",
          "He cannot take the course again.",
        ],
        answer: 2,
      },
      {
        prompt: "What does the student decide to do?",
        options: [
          "Drop the course now and take it in the spring",
          "Stay in the course and find a tutor",
          "Quit his part-time job",
          "Change his major",
        ],
        answer: 0,
      },
    ],
  },
  {
    id: "conv-2",
    kind: "conversation",
    title: "Conversation · A Problem with an Apartment",
    lines: [
      { speaker: "Woman", gender: "female", text: "Hello, I live in unit 4B, and the heater in my bedroom hasn't worked since Monday." },
      { speaker: "Man", gender: "male", text: "I'm sorry to hear that. Did you fill out a repair request online?" },
      { speaker: "Woman", gender: "female", text: "I did, on Monday night, but nobody has contacted me, and it's getting really cold at night." },
      { speaker: "Man", gender: "male", text: "Let me check. It looks like your request was sent to the wrong building. That's our mistake." },
      { speaker: "Woman", gender: "female", text: "So when can someone come?" },
      { speaker: "Man", gender: "male", text: "Our technician can be there tomorrow morning. In the meantime, I can bring you a portable heater from the office." },
      { speaker: "Woman", gender: "female", text: "That would be great. I'll be home all evening." },
    ],
    questions: [
      {
        prompt: "What is the woman's problem?",
        options: [
          "Her rent was charged twice.",
          "Her bedroom heater does not work.",
          "Her neighbors are too noisy.",
          "She lost the key to her unit.",
        ],
        answer: 1,
      },
      {
        prompt: "Why has no one answered her request?",
        options: [
          "The request went to the wrong building.",
          "She did not fill out the form.",
          "The technician was on vacation.",
          "The office was closed all week.",
        ],
        answer: 0,
      },
      {
        prompt: "What will the man do this evening?",
        options: [
          "Fix the heater himself",
          "Move the woman to another unit",
          "Bring her a portable heater",
          "Call the technician at home",
        ],
        answer: 2,
      },
    ],
  },
  {
    id: "ann-1",
    kind: "announcement",
    title: "Announcement · Science Building Fire Drill",
    lines: [
      {
        speaker: "Announcer",
        gender: "female",
        text: "Attention, please. There will be a fire drill in the science building this Wednesday at ten thirty in the morning. When the alarm sounds, stop your work, turn off any gas burners in the labs, and leave by the nearest stairway. Do not use the elevators. Everyone should gather on the lawn across from the main entrance, where floor leaders will take attendance. The drill should last about fifteen minutes, and classes will continue as soon as it ends.",
      },
    ],
    questions: [
      {
        prompt: "What should people in the labs do when the alarm sounds?",
        options: [
          "Finish their experiments quickly",
          "Turn off the gas burners",
          "Take the elevators downstairs",
          "Wait for a floor leader in the lab",
        ],
        answer: 1,
      },
      {
        prompt: "Where should everyone gather?",
        options: [
          "In the main lecture hall",
          "In the parking lot behind the building",
          "On the lawn across from the main entrance",
          "At the nearest stairway",
        ],
        answer: 2,
      },
    ],
  },
  {
    id: "lec-1",
    kind: "lecture",
    title: "Academic Talk · Animal Migration and Magnetism",
    lines: [
      {
        speaker: "Professor",
        gender: "male",
        text: "Today I want to look at a question that puzzled biologists for a long time: how do migrating animals find their way over thousands of kilometers? Sea turtles, for example, return to the same beach where they hatched, sometimes decades later.",
      },
      {
        speaker: "Professor",
        gender: "male",
        text: "One important clue is the Earth's magnetic field. The field is slightly different in strength and angle at every place on the planet, so it works a bit like a map. Experiments show that young turtles change their swimming direction when researchers change the magnetic field around them in a tank.",
      },
      {
        speaker: "Professor",
        gender: "male",
        text: "Now, magnetism probably isn't the whole story. Many birds also use the position of the sun and the stars, and some seem to use smell. So the best explanation is that animals combine several senses, and the magnetic sense gives them the large-scale picture.",
      },
    ],
    questions: [
      {
        prompt: "What is the talk mainly about?",
        options: [
          "Why sea turtles live for decades",
          "How animals find their way when they migrate",
          "How scientists measure the magnetic field",
          "Why some birds migrate at night",
        ],
        answer: 1,
      },
      {
        prompt: "What did experiments with young turtles show?",
        options: [
          "They swim faster in warm water.",
          "They cannot see the stars underwater.",
          "They change direction when the magnetic field is changed.",
          "They return to the beach within a year.",
        ],
        answer: 2,
      },
      {
        prompt: "What does the professor conclude?",
        options: [
          "Animals probably combine several senses to navigate.",
          "Magnetism explains all animal migration.",
          "Smell is the most important sense for birds.",
          "Migration cannot be studied in a laboratory.",
        ],
        answer: 0,
      },
    ],
  },
  {
    id: "lec-2",
    kind: "lecture",
    title: "Academic Talk · Why Prices End in Nine",
    lines: [
      {
        speaker: "Professor",
        gender: "female",
        text: "Have you ever noticed how many prices end in nine? Nine ninety-nine instead of ten dollars. Economists call this charm pricing, and it is surprisingly effective.",
      },
      {
        speaker: "Professor",
        gender: "female",
        text: "The main explanation is the left-digit effect. We read numbers from left to right, and we give the first digit the most weight. So nine ninety-nine feels closer to nine than to ten, even though the difference is only one cent. In one study, a dress sold better at thirty-nine dollars than at thirty-four.",
      },
      {
        speaker: "Professor",
        gender: "female",
        text: "But luxury shops often avoid prices ending in nine. For expensive goods, a round number like two hundred dollars suggests quality, while a nine can make a product feel cheap. So the same trick that helps a discount store can hurt a high-end brand.",
      },
    ],
    questions: [
      {
        prompt: "What is the left-digit effect?",
        options: [
          "Shoppers read prices from right to left.",
          "Shoppers pay most attention to the first digit of a price.",
          "Shoppers prefer prices with few digits.",
          "Shoppers remember only the last digit of a price.",
        ],
        answer: 1,
      },
      {
        prompt: "Why does the professor mention the dress?",
        options: [
          "To show that a price ending in nine can beat a lower price",
          "To explain how clothes are priced in luxury shops",
          "To show that shoppers dislike round numbers",
          "To compare prices in two different countries",
        ],
        answer: 0,
      },
      {
        prompt: "Why do luxury shops often avoid prices ending in nine?",
        options: [
          "Those prices are hard to print on labels.",
          "Their customers pay in cash.",
          "A nine can make a product seem cheap.",
          "Round numbers are required by law.",
        ],
        answer: 2,
      },
      {
        prompt: "What can be inferred about charm pricing?",
        options: [
          "It works the same way for every product.",
          "It was invented by luxury brands.",
          "It only works in online stores.",
          "Whether it helps depends on the kind of store.",
        ],
        answer: 3,
      },
    ],
  },
];

export const sampleCompleteWords: SampleCompleteWords[] = [
  {
    id: "cw-1",
    title: "Why Leaves Change Color",
    text: "In autumn, many trees turn bright yellow, orange and red. During the summer, leaves are {gr|een} because they contain a lot of chlorophyll, the {pig|ment} that captures energy from sunlight. As the days get {sho|rter} and cooler, trees stop making new chlorophyll, and the green {co|lor} slowly fades. Yellow and orange pigments that were {pre|sent} all along then become {vis|ible}. Red colors are {diff|erent}: they are produced in the fall, {espec|ially} when days are sunny and nights are cool. Scientists {bel|ieve} these red pigments may protect leaves while the tree {pu|lls} useful nutrients back into its branches.",
  },
  {
    id: "cw-2",
    title: "The First Public Libraries",
    text: "For most of history, books were rare and expensive, so only wealthy families and religious communities owned them. In the nineteenth century, this {be|gan} to change. Cities in Britain and the United States opened libraries that were free for every {resi|dent}. Supporters argued that access to books would {imp|rove} education and help workers learn new {ski|lls}. Some critics worried that public money {sho|uld} not pay for novels and other light {rea|ding}. Even so, the idea {spr|ead} quickly. By the early twentieth century, thousands of {to|wns} had their own library, often in a {buil|ding} paid for by private donors. These libraries helped make {rea|ding} an ordinary part of daily life.",
  },
  {
    id: "cw-3",
    title: "Sleep and Memory",
    text: "Sleep is not just a time of rest for the brain. Researchers have found that sleep {pl|ays} an important role in forming memories. During the day, new information is stored {tempo|rarily} in a region called the hippocampus. At night, the brain {rep|lays} some of this activity and moves important memories to the {ou|ter} layer of the brain for long-term storage. In one {st|udy}, students who slept after learning a list of words remembered more of {th|em} the next day than students who stayed awake. Lack of sleep can also make it {har|der} to focus and to learn new {mate|rial}. For this {rea|son}, many scientists {adv|ise} students not to give up sleep before an exam.",
  },
];

export const sampleReadingTexts: SampleReadingText[] = [
  {
    id: "daily-1",
    kind: "daily",
    genre: "Email",
    title: "Change to the Study Room Schedule",
    passage: [
      "From: Library Services\nTo: All Students\nSubject: Change to the Study Room Schedule",
      "Dear students,",
      "Starting next Monday, group study rooms on the third floor can be booked for a maximum of two hours per day. In the past, rooms could be booked for up to four hours, but many students told us that they could not find a free room during busy weeks.",
      "Bookings can still be made online up to seven days in advance. If you do not arrive within fifteen minutes of your booking, the room will be released to other students.",
      "Thank you for helping us share these rooms fairly.",
      "Library Services",
    ].join("\n\n"),
    questions: [
      {
        prompt: "What is the main purpose of the email?",
        options: [
          "To announce a new library building",
          "To explain a new limit on study room bookings",
          "To ask students to return borrowed books",
          "To invite students to a study skills workshop",
        ],
        answer: 1,
      },
      {
        prompt: "Why was the change made?",
        options: [
          "Students had trouble finding free rooms.",
          "The third floor is being repaired.",
          "The online booking system stopped working.",
          "The library will close earlier.",
        ],
        answer: 0,
      },
      {
        prompt: "What happens if a student arrives 20 minutes late for a booking?",
        options: [
          "The student must pay a fine.",
          "The booking is moved to the next day.",
          "The room may be given to other students.",
          "The student loses booking rights for a week.",
        ],
        answer: 2,
      },
    ],
  },
  {
    id: "daily-2",
    kind: "daily",
    genre: "Notice",
    title: "Bike Share Maintenance",
    passage: [
      "Campus Bike Share: Maintenance Notice",
      "From April 3 to April 5, the bike share stations near the student center and the sports field will be closed for maintenance. Workers will replace worn tires and check the brakes on every bike.",
      "During this time, bikes can still be borrowed and returned at the stations near the library and the east parking lot. Riders who return a bike to a closed station will not be charged a late fee, but the bike will be collected by staff.",
      "We expect all stations to reopen on the morning of April 6. Thank you for your patience.",
    ].join("\n\n"),
    questions: [
      {
        prompt: "Why will some stations be closed?",
        options: [
          "New stations are being built.",
          "The bikes will be repaired and checked.",
          "The sports field is being used for an event.",
          "The parking lot is being repainted.",
        ],
        answer: 1,
      },
      {
        prompt: "Where can students borrow a bike on April 4?",
        options: [
          "Near the student center",
          "Near the sports field",
          "Near the library",
          "At the bike repair shop",
        ],
        answer: 2,
      },
      {
        prompt: "What does the notice say about returning a bike to a closed station?",
        options: [
          "The rider will not pay a late fee.",
          "The rider will lose the deposit.",
          "The bike will be locked until April 6.",
          "The rider must call the staff first.",
        ],
        answer: 0,
      },
    ],
  },
  {
    id: "acad-1",
    kind: "academic",
    title: "Coral Bleaching",
    passage: [
      "Coral reefs look like rocks, but they are built by tiny animals called polyps. Each polyp lives together with microscopic algae that grow inside its tissue. The algae use sunlight to make food, and they share much of it with the coral. In return, the coral gives the algae shelter. The algae also give many corals their bright colors.",
      "When the water becomes too warm, this partnership breaks down. Heat stress causes the algae to produce harmful substances, and the coral pushes them out. Without the algae, the coral's white skeleton shows through its clear tissue, and the reef appears to turn white. This process is called bleaching.",
      "Bleached coral is not dead. If temperatures return to normal within a few weeks, the algae can come back and the coral can recover. However, a coral that stays bleached for too long slowly starves, and it also becomes more likely to catch diseases.",
      "Bleaching events have become more common as ocean temperatures have risen. Some scientists are now testing ways to help reefs survive, such as growing corals that tolerate heat better and replanting them on damaged reefs. These methods are promising, but they work only on a small scale.",
    ].join("\n\n"),
    questions: [
      {
        prompt: "What do the algae give the coral?",
        options: ["Shelter", "Food made from sunlight", "A hard skeleton", "Protection from disease"],
        answer: 1,
      },
      {
        prompt: "Why does a bleached reef look white?",
        options: [
          "Its polyps produce a white substance.",
          "Sand covers the surface of the coral.",
          "The skeleton can be seen through the clear tissue.",
          "Sunlight is reflected by the warm water.",
        ],
        answer: 2,
      },
      {
        prompt: "The word \"recover\" in paragraph 3 is closest in meaning to",
        options: ["grow larger", "become healthy again", "move away", "change color"],
        answer: 1,
      },
      {
        prompt: "According to paragraph 3, what happens to coral that stays bleached for a long time?",
        options: [
          "It starves and is more likely to get diseases.",
          "It produces new algae by itself.",
          "It turns red instead of white.",
          "It moves to cooler water.",
        ],
        answer: 0,
      },
      {
        prompt: "What does the author suggest about growing heat-tolerant corals?",
        options: [
          "It has already saved most reefs.",
          "It makes the water cooler.",
          "It is too expensive to test.",
          "It helps, but only on a small scale so far.",
        ],
        answer: 3,
      },
    ],
  },
  {
    id: "acad-2",
    kind: "academic",
    title: "The Printing Press and Standard Spelling",
    passage: [
      "Before printing, English had no fixed spelling. Scribes who copied books by hand wrote words the way they pronounced them, and pronunciation differed from region to region. The same word could appear in several forms, even within a single page.",
      "The printing press, which reached England in the late fifteenth century, slowly changed this situation. Printers wanted their books to be read across the whole country, so they tended to choose spellings that were already common in London, the center of the book trade. As printed books spread, readers in other regions became used to these forms.",
      "The process was far from orderly, however. Early printers often added or removed letters simply to make a line fit the width of the page. Some of them had learned their trade abroad and brought foreign spelling habits with them. Several of the odd spellings that learners struggle with today go back to these practical decisions.",
      "Spelling became much more stable in the eighteenth century, when influential dictionaries were published. Schools and publishers treated them as authorities, and spellings that appeared in them came to be seen as correct. By then, however, pronunciation had continued to change, which is one reason why English spelling and sound often do not match.",
    ].join("\n\n"),
    questions: [
      {
        prompt: "Why did English spelling vary before printing?",
        options: [
          "Scribes spelled words according to their own pronunciation.",
          "Books were written in several languages.",
          "There were too few scribes in England.",
          "Scribes were not allowed to use dictionaries.",
        ],
        answer: 0,
      },
      {
        prompt: "Why did printers prefer London spellings?",
        options: [
          "The law required them.",
          "They wanted books to be read across the whole country.",
          "London spellings were shorter.",
          "Most printers were born in London.",
        ],
        answer: 1,
      },
      {
        prompt: "According to paragraph 3, why did some printers add or remove letters?",
        options: [
          "To show where a word came from",
          "To save money on ink",
          "To make a line fit the width of the page",
          "To follow the rules of a dictionary",
        ],
        answer: 2,
      },
      {
        prompt: "The word \"authorities\" in paragraph 4 is closest in meaning to",
        options: ["sources that are trusted", "government offices", "popular stories", "writing tools"],
        answer: 0,
      },
      {
        prompt: "What is one reason why English spelling and sound often do not match?",
        options: [
          "Dictionaries were printed with many mistakes.",
          "Pronunciation changed after spelling became fixed.",
          "Printers refused to use London spellings.",
          "Schools taught several spelling systems.",
        ],
        answer: 1,
      },
    ],
  },
];

export const sampleRepeatScenes: SampleRepeatScene[] = [
  {
    id: "rep-1",
    title: "Campus Tour",
    setting: "A guide is showing new students around the campus.",
    sentences: [
      "Welcome to our campus tour.",
      "This is the main library on your left.",
      "The dining hall is open from seven until nine.",
      "You can borrow laptops at the help desk on the first floor.",
      "Most first-year students live in the three buildings behind the science center.",
      "If you get lost, the blue signs will always lead you back to the main square.",
      "Before you leave, please stop by the student office to pick up your ID card and a map.",
    ],
  },
  {
    id: "rep-2",
    title: "Science Lab Orientation",
    setting: "A lab manager is explaining the rules of a science lab.",
    sentences: [
      "Please put on your safety glasses.",
      "Keep your bags under the front bench.",
      "Food and drinks are never allowed inside the lab.",
      "Wash your hands with soap before you leave the room.",
      "All broken glass goes into the yellow box next to the sink.",
      "If a chemical touches your skin, rinse it with cold water for fifteen minutes.",
      "At the end of each session, write your results in your notebook and return every tool.",
    ],
  },
];

const interviewClose = "Answer each question. You have 45 seconds per answer.";

export const sampleInterviews: SampleInterview[] = [
  {
    id: "int-1",
    title: "Study Habits",
    intro: `A researcher at your university is studying how students prepare for their classes and exams. You have agreed to take part in a short interview. ${interviewClose}`,
    questions: [
      "Where do you usually study, and why do you like studying there?",
      "Do you prefer to study alone or with other students? Please explain.",
      "Some students study a little every day, while others study a lot just before an exam. Which approach works better for you, and why?",
      "If you could give one piece of advice to a new student about studying, what would it be?",
    ],
  },
  {
    id: "int-2",
    title: "Technology and Daily Life",
    intro: `A researcher is studying how people use technology in their everyday lives. You have agreed to answer some questions about your own experience. ${interviewClose}`,
    questions: [
      "Which device do you use most often during the day, and what do you use it for?",
      "Has technology made it easier or harder for you to focus on your work? Please explain.",
      "Some people say that paying with a phone is better than paying with cash. Do you agree? Why or why not?",
      "How do you think technology will change the way students learn in the next ten years?",
    ],
  },
];

export const sampleBuildItems: SampleBuildItem[] = [
  {
    id: "bs-1",
    context: "I finally finished the group project last night.",
    answer: ["did", "everyone", "help you", "with", "the slides"],
    distractor: "helping",
  },
  {
    id: "bs-2",
    context: "Where should I put these boxes of books?",
    answer: ["you can", "leave them", "next to", "the front", "desk"],
    distractor: "leaving",
  },
  {
    id: "bs-3",
    context: "Why were you late for the seminar this morning?",
    answer: ["my bus", "broke down", "on the way", "to", "campus"],
  },
  {
    id: "bs-4",
    context: "I'm not sure which elective to take next semester.",
    answer: ["what", "are you", "most", "interested", "in"],
    distractor: "interesting",
  },
  {
    id: "bs-5",
    context: "The professor moved our exam to Friday.",
    answer: ["that gives", "us", "two more days", "to", "review"],
    distractor: "giving",
  },
];

export const sampleEmails: SampleEmail[] = [
  {
    id: "email-1",
    title: "Missing a Group Meeting",
    situation:
      "You are working on a research project with three classmates. The group has planned a meeting for tomorrow afternoon, but you have just learned that you must attend a required training session for your part-time job at the same time. Write an email to your group.",
    tasks: [
      "Explain why you cannot attend the meeting.",
      "Describe the work you have already finished for the project.",
      "Suggest how you can stay involved in the group's decisions.",
    ],
  },
  {
    id: "email-2",
    title: "A Problem with a Library Fine",
    situation:
      "You received a notice from the university library saying that you owe a fine for a book that was returned late. However, you returned the book on time by putting it in the return box outside the library. Write an email to the library staff.",
    tasks: [
      "Explain when and how you returned the book.",
      "Describe how the fine affects you.",
      "Ask the staff to take a specific action.",
    ],
  },
];

export const sampleDiscussions: SampleDiscussion[] = [
  {
    id: "disc-1",
    title: "Remote Work and Cities",
    professor:
      "Over the past few years, many companies have allowed employees to work from home. Some experts think this will lead people to move away from large cities to smaller towns, while others believe cities will remain as attractive as ever. What do you think? Will working from home change where people choose to live? Why?",
    student1: {
      name: "Daniel",
      post: "I think many people will leave big cities. If you can work from anywhere, it makes sense to live somewhere cheaper with more space. My cousin moved to a small town last year and now has a garden and a shorter commute to everything she needs.",
    },
    student2: {
      name: "Mina",
      post: "I'm not so sure. Cities offer more than jobs: museums, restaurants, friends and many chances to meet people. Also, a lot of companies are asking workers to come back to the office at least a few days a week, so living far away is not realistic for everyone.",
    },
  },
  {
    id: "disc-2",
    title: "Grades in Introductory Courses",
    professor:
      "Some universities are considering a policy in which first-year introductory courses are graded only as pass or fail, rather than with letter grades. Supporters say this reduces stress and encourages students to explore new subjects. Critics say students will work less without grades. Do you think introductory courses should be pass or fail? Why or why not?",
    student1: {
      name: "Lucas",
      post: "I support pass or fail grading. In my first year I avoided a philosophy course I was curious about because I was afraid it would lower my grade average. Without that pressure, students would take more risks and discover new interests.",
    },
    student2: {
      name: "Grace",
      post: "I disagree. Letter grades give useful feedback, and many students need a clear goal to stay motivated. If only a pass is required, some people will do the minimum, and they may not be ready for the advanced courses that build on this material.",
    },
  },
];
